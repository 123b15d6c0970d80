# Assembles a flat binary with nasm and turns it into a C++ header holding
# the bytes as an array, so the program carries its boot programs as data.
find_program(NASM_EXECUTABLE nasm REQUIRED)

# tov_boot_program(NAME source.asm [included.asm...]) ->
# ${TOV_GENERATED_DIR}/NAME.inc with `constexpr unsigned char NAME[] = {...};`,
# added to tov_core. Includes are found beside the source; list them so that
# a change to one assembles again.
function(tov_boot_program name source)
  get_filename_component(source_dir ${source} DIRECTORY)
  set(bin ${TOV_GENERATED_DIR}/${name}.bin)
  set(inc ${TOV_GENERATED_DIR}/${name}.inc)
  add_custom_command(
    OUTPUT ${inc}
    COMMAND ${NASM_EXECUTABLE} -f bin -I${source_dir}/ -o ${bin} ${source}
    COMMAND ${CMAKE_COMMAND} -DBIN=${bin} -DINC=${inc} -DNAME=${name}
            -P ${CMAKE_SOURCE_DIR}/cmake/bin_to_header.cmake.in
    DEPENDS ${source} ${ARGN} ${CMAKE_SOURCE_DIR}/cmake/bin_to_header.cmake.in
    COMMENT "Assembling ${name}")
  target_sources(tov_core PRIVATE ${inc})
endfunction()
