# The volume boot programs that rebuilt boot areas receive.
set(TOV_BOOT_COMMON ${CMAKE_SOURCE_DIR}/bootsector/boot_program_common.asm
                    ${CMAKE_SOURCE_DIR}/bootsector/boot_output.asm)
foreach(program boot_dos5 boot_win95a boot_win95b boot_fat32 boot_fat32_third)
  tov_boot_program(${program} ${CMAKE_SOURCE_DIR}/bootsector/${program}.asm ${TOV_BOOT_COMMON})
endforeach()
