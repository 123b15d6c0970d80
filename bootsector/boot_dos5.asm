; Boot program of a rebuilt DOS 5 boot sector: it sits at 0x3E up to the
; system file names, says the drive starts no system, waits for a key and
; restarts.

        bits 16
        cpu 8086
        org 0x7C3E

%include "boot_program_common.asm"

        BOOT_NO_SYSTEM_START

        BOOT_ROUTINES

msg_title:      db "Rebuilt DOS boot sector.", 0

        times 424 - ($ - $$) db 0
