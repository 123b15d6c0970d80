; First-sector boot program of a rebuilt FAT32 boot area (at 0x5A up to the
; system file names). It loads the area's third sector, partition sector 2,
; to where it belongs behind the first two (0000:8000) and continues there
; with DL = boot drive. The sector is read by LBA when the BIOS offers the
; extended read, else by cylinder/head/sector from the BPB's geometry. A
; failed read, or a sector without the 55 AA trailer, is reported.

        bits 16
        cpu 386
        org 0x7C5A

%include "boot_program_common.asm"

BPB_SECTORS_PER_TRACK   equ 0x7C18
BPB_HEADS               equ 0x7C1A
BPB_HIDDEN_SECTORS      equ 0x7C1C
THIRD_SECTOR            equ 0x8000         ; 0x7C00 + two sectors
THIRD_IN_AREA           equ 2
MAX_CYLINDER            equ 1023

start:
        BOOT_SETUP
        mov eax, [BPB_HIDDEN_SECTORS]
        add eax, THIRD_IN_AREA
        mov [dap_lba], eax

        mov ah, 0x41                        ; extended read offered?
        mov bx, 0x55AA
        mov dl, [boot_drive]
        int 0x13
        jc .by_chs
        cmp bx, 0xAA55
        jne .by_chs
        test cl, 1
        jz .by_chs
        mov si, dap
        mov ah, 0x42
        mov dl, [boot_drive]
        int 0x13
        jc read_error
        jmp .loaded

.by_chs:
        mov eax, [dap_lba]
        movzx ebx, word [BPB_SECTORS_PER_TRACK]
        test ebx, ebx
        jz read_error
        xor edx, edx
        div ebx                             ; eax = track, dx = sector - 1
        inc dx
        mov cl, dl
        movzx ebx, word [BPB_HEADS]
        test ebx, ebx
        jz read_error
        xor edx, edx
        div ebx                             ; eax = cylinder, dx = head
        cmp eax, MAX_CYLINDER
        ja read_error
        mov dh, dl
        mov ch, al
        shl ah, 6
        or cl, ah
        mov bx, THIRD_SECTOR
        mov ax, 0x0201
        mov dl, [boot_drive]
        int 0x13
        jc read_error

.loaded:
        cmp word [THIRD_SECTOR + 510], 0xAA55
        jne read_error
        mov dl, [boot_drive]
        jmp 0:THIRD_SECTOR

read_error:
        mov si, msg_read_error
        call print
        mov si, msg_press_key
        call print
        jmp restart_on_key

        BOOT_ROUTINES

dap:            db 16, 0                    ; extended read packet
                dw 1                        ; one sector
                dw THIRD_SECTOR, 0          ; to 0000:8000
dap_lba:        dd 0, 0
msg_read_error: db "Cannot read the rest of the boot area.", 0

        times 382 - ($ - $$) db 0
