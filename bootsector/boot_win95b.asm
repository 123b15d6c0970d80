; Boot program of a rebuilt Windows 95 FAT16 boot sector entered by the jump
; EB 3E 90: at 0x3E up to the system file names; it says the drive starts no
; system, waits for a key and restarts.

        bits 16
        cpu 8086
        org 0x7C3E

%include "boot_program_common.asm"

        BOOT_NO_SYSTEM_START

        BOOT_ROUTINES

msg_title:      db "Rebuilt Windows 95 boot sector.", 0

        times 410 - ($ - $$) db 0
