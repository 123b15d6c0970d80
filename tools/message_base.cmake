# The message base: BRAMBLE.IDX and BRAMBLE.DAT are built from
# data/messages.txt, checked against the message catalogue.
add_executable(make_message_base
  ${CMAKE_SOURCE_DIR}/tools/make_message_base.cpp
  ${CMAKE_SOURCE_DIR}/messages/catalogue.cpp
  ${CMAKE_SOURCE_DIR}/messages/placeholders.cpp
  ${CMAKE_SOURCE_DIR}/messages/message_layout.cpp)
target_include_directories(make_message_base PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(make_message_base PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

add_custom_command(
  OUTPUT ${TOV_DATA_OUT}/BRAMBLE.IDX ${TOV_DATA_OUT}/BRAMBLE.DAT
  COMMAND make_message_base ${CMAKE_SOURCE_DIR}/data/messages.txt ${TOV_DATA_OUT}
  DEPENDS make_message_base ${CMAKE_SOURCE_DIR}/data/messages.txt
  COMMENT "Building the message base from data/messages.txt")
add_custom_target(tov_message_base DEPENDS ${TOV_DATA_OUT}/BRAMBLE.IDX ${TOV_DATA_OUT}/BRAMBLE.DAT)
add_dependencies(tov_data tov_message_base)
