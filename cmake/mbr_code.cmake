# The master boot record program that a rebuilt first disk receives.
tov_boot_program(mbr_code ${CMAKE_SOURCE_DIR}/partition/mbr_code.asm
                 ${CMAKE_SOURCE_DIR}/bootsector/boot_output.asm)
