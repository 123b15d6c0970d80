; Boot program of a rebuilt Windows 95 FAT16 boot sector entered by the jump
; EB 3C 90. Its main part lies at 0x3E up to the system file names; its last
; piece, the wait for a key and the restart, lies in the 11 bytes at 0x1F1
; before the trailer. Assembled as one block from 0x3E to 0x1FB; the bytes
; between the two parts are not copied.

        bits 16
        cpu 8086
        org 0x7C3E

%include "boot_program_common.asm"

%define RESTART_ELSEWHERE

        BOOT_NO_SYSTEM_START

        BOOT_ROUTINES

msg_title:      db "Rebuilt Windows 95 boot sector.", 0

        times 410 - ($ - $$) db 0           ; end of the main part (0x1D8)
        times 0x1F1 - 0x3E - ($ - $$) db 0  ; names and marker go here

        RESTART_ON_KEY                      ; at 0x1F1

        times 0x1FC - 0x3E - ($ - $$) db 0x90
