; Master boot record program of a rebuilt first disk.
;
; The BIOS loads it at 0000:7C00 with DL = boot drive. It moves itself to
; 0000:0600 to free 7C00 for the next stage, finds the one active entry of
; the partition table, loads that partition's first sector to 0000:7C00 and
; jumps there with DL = boot drive and DS:SI at the active entry. Failures
; are shown on the screen (video BIOS teletype) and sent to COM1, then the
; machine halts. Exactly 446 bytes: the partition table follows.

        bits 16
        cpu 8086
        org 0x0600

%include "../bootsector/boot_output.asm"

LOAD_ADDRESS    equ 0x7C00
RUN_ADDRESS     equ 0x0600
TABLE           equ RUN_ADDRESS + 446      ; four 16-byte entries
SIGNATURE       equ LOAD_ADDRESS + 510     ; of the loaded sector
ENTRY_COUNT     equ 4
ENTRY_SIZE      equ 16
ACTIVE          equ 0x80
READ_TRIES      equ 4

start:
        cli
        xor ax, ax
        mov ss, ax
        mov sp, LOAD_ADDRESS
        mov ds, ax
        mov es, ax
        sti
        cld
        mov si, LOAD_ADDRESS
        mov di, RUN_ADDRESS
        mov cx, 256
        rep movsw
        jmp 0:relocated

relocated:
        mov [boot_drive], dl
        call serial_init

        ; Exactly one entry must be active; every other boot indicator is 0.
        mov si, TABLE
        mov cx, ENTRY_COUNT
        xor bp, bp
.scan:
        mov al, [si]
        cmp al, ACTIVE
        jne .inactive
        test bp, bp
        jnz invalid_table
        mov bp, si
        jmp .next
.inactive:
        test al, al
        jnz invalid_table
.next:
        add si, ENTRY_SIZE
        loop .scan
        test bp, bp
        jz invalid_table

        ; Load the active partition's first sector, resetting between tries.
        mov di, READ_TRIES
.read:
        mov dl, [boot_drive]
        mov dh, [bp + 1]                   ; start head
        mov cx, [bp + 2]                   ; start cylinder/sector word
        mov bx, LOAD_ADDRESS
        mov ax, 0x0201
        int 0x13
        jnc .loaded
        xor ax, ax
        mov dl, [boot_drive]
        int 0x13
        dec di
        jnz .read
        mov si, msg_load_error
        jmp fail

.loaded:
        cmp word [SIGNATURE], 0xAA55
        jne missing_system
        mov si, bp
        mov dl, [boot_drive]
        jmp 0:LOAD_ADDRESS

invalid_table:
        mov si, msg_invalid
        jmp fail
missing_system:
        mov si, msg_missing
fail:
        call print
.halt:
        hlt
        jmp .halt

        SERIAL_OUTPUT
        SERIAL_SETUP_TABLE

boot_drive:     db 0x80
msg_invalid:    db "Invalid partition table", 0
msg_load_error: db "Error loading operating system", 0
msg_missing:    db "Missing operating system", 0

        times 446 - ($ - $$) db 0
