; Third-sector boot program of a rebuilt FAT32 boot area, started by the
; first sector at 0000:8000 with DL = boot drive: it says the drive starts
; no system, waits for a key and restarts. Fills the sector up to the
; trailer.

        bits 16
        cpu 8086
        org 0x8000

%include "boot_program_common.asm"

        BOOT_NO_SYSTEM_START

        BOOT_ROUTINES

msg_title:      db "Rebuilt FAT32 boot area.", 0

        times 508 - ($ - $$) db 0
