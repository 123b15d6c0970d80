# The test-disk builder: library tov_disk_image (linked by the tests through
# tov_tool_common) and the executables make-test-disk and make-demo-disk in
# build/tools/.
set(TOV_DISK_IMAGE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/disk_image)
set(TOV_DISK_IMAGE_GEN ${CMAKE_CURRENT_BINARY_DIR}/disk_image_generated)
file(MAKE_DIRECTORY ${TOV_DISK_IMAGE_GEN})

find_program(NASM_EXECUTABLE nasm REQUIRED)
add_custom_command(
  OUTPUT ${TOV_DISK_IMAGE_GEN}/volume_boot.inc
  COMMAND ${NASM_EXECUTABLE} -f bin -o ${TOV_DISK_IMAGE_GEN}/volume_boot.bin ${TOV_DISK_IMAGE_DIR}/volume_boot.asm
  COMMAND ${CMAKE_COMMAND} -DBIN=${TOV_DISK_IMAGE_GEN}/volume_boot.bin -DINC=${TOV_DISK_IMAGE_GEN}/volume_boot.inc
          -DNAME=volume_boot -P ${CMAKE_SOURCE_DIR}/cmake/bin_to_header.cmake.in
  DEPENDS ${TOV_DISK_IMAGE_DIR}/volume_boot.asm ${CMAKE_SOURCE_DIR}/cmake/bin_to_header.cmake.in
  COMMENT "Assembling the volume boot program")

file(GLOB TOV_DISK_IMAGE_SOURCES CONFIGURE_DEPENDS ${TOV_DISK_IMAGE_DIR}/*.cpp)
list(FILTER TOV_DISK_IMAGE_SOURCES EXCLUDE REGEX ".*/make_[a-z_]+\\.cpp$")
add_library(tov_disk_image STATIC ${TOV_DISK_IMAGE_SOURCES} ${TOV_DISK_IMAGE_GEN}/volume_boot.inc)
target_include_directories(tov_disk_image PUBLIC ${CMAKE_SOURCE_DIR} PRIVATE ${TOV_DISK_IMAGE_GEN})
target_link_libraries(tov_tool_common PUBLIC tov_disk_image)

foreach(tool make_test_disk make_demo_disk)
  string(REPLACE "_" "-" exe ${tool})
  add_executable(${exe} ${TOV_DISK_IMAGE_DIR}/${tool}.cpp)
  target_link_libraries(${exe} PRIVATE tov_disk_image)
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endforeach()
