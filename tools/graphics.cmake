# The graphics resource file BRAMBLE.GRP, rendered from the picture sources
# in data/pictures/ at build time. The renderer joins the tools' shared
# library so that tests can compare the built file with its sources.
file(GLOB TOV_PICTURE_RENDERER CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/graphics/*.cpp)
target_sources(tov_tool_common PRIVATE ${TOV_PICTURE_RENDERER})

add_executable(make-graphics ${CMAKE_CURRENT_SOURCE_DIR}/make_graphics.cpp)
target_link_libraries(make-graphics PRIVATE tov_tool_common)

file(GLOB TOV_PICTURE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/pictures/*.pic)
list(SORT TOV_PICTURE_SOURCES)
add_custom_command(
  OUTPUT ${TOV_DATA_OUT}/BRAMBLE.GRP
  COMMAND make-graphics ${TOV_DATA_OUT}/BRAMBLE.GRP ${TOV_PICTURE_SOURCES}
  DEPENDS make-graphics ${TOV_PICTURE_SOURCES}
  COMMENT "Rendering the pictures into BRAMBLE.GRP"
  VERBATIM)
add_custom_target(tov_graphics_file DEPENDS ${TOV_DATA_OUT}/BRAMBLE.GRP)
add_dependencies(tov_data tov_graphics_file)
