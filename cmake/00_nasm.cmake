# Assembles a flat binary with nasm and turns it into a C++ header holding
# the bytes as an array, so the program carries its boot programs as data.
find_program(NASM_EXECUTABLE nasm REQUIRED)

# tov_boot_program(NAME source.asm) -> ${TOV_GENERATED_DIR}/NAME.inc with
# `constexpr unsigned char NAME[] = {...};`, added to tov_core.
function(tov_boot_program name source)
  set(bin ${TOV_GENERATED_DIR}/${name}.bin)
  set(inc ${TOV_GENERATED_DIR}/${name}.inc)
  add_custom_command(
    OUTPUT ${inc}
    COMMAND ${NASM_EXECUTABLE} -f bin -o ${bin} ${source}
    COMMAND ${CMAKE_COMMAND} -DBIN=${bin} -DINC=${inc} -DNAME=${name}
            -P ${CMAKE_SOURCE_DIR}/cmake/bin_to_header.cmake.in
    DEPENDS ${source} ${CMAKE_SOURCE_DIR}/cmake/bin_to_header.cmake.in
    COMMENT "Assembling ${name}")
  target_sources(tov_core PRIVATE ${inc})
endfunction()
