# The standard font, drawn in data/font/standard.txt, checked and turned into
# the table source that the program compiles in.
add_executable(make-font ${CMAKE_SOURCE_DIR}/tools/make_font.cpp)
set_target_properties(make-font PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(TOV_FONT_SOURCE ${CMAKE_SOURCE_DIR}/data/font/standard.txt)
set(TOV_FONT_TABLE ${TOV_GENERATED_DIR}/font_standard.cpp)
add_custom_command(
  OUTPUT ${TOV_FONT_TABLE}
  COMMAND make-font ${TOV_FONT_SOURCE} ${TOV_FONT_TABLE}
  DEPENDS make-font ${TOV_FONT_SOURCE}
  COMMENT "Building the standard font from data/font/standard.txt"
  VERBATIM)
target_sources(tov_core PRIVATE ${TOV_FONT_TABLE})
