; Pieces shared by the volume boot programs a rebuilt boot area receives:
; the start-up of the machine state, the start of a program that starts no
; system, the outputs (video BIOS teletype and COM1, from boot_output.asm)
; and the wait for a key before the BIOS bootstrap is tried again.
; Included by each program at its top; BOOT_ROUTINES places the routines
; and texts after the program's own code. The includer sets `org`.

%include "boot_output.asm"

STACK_TOP       equ 0x7C00

; Stack below the loaded sector, DS = ES = 0, the boot drive kept.
%macro BOOT_SETUP 0
        cli
        xor ax, ax
        mov ss, ax
        mov sp, STACK_TOP
        mov ds, ax
        mov es, ax
        sti
        cld
        mov [boot_drive], dl
        call serial_init
%endmacro

; The start of a program that starts no system: its title (msg_title, the
; program's own), the notice and the prompt shown, then the wait for a key.
%macro BOOT_NO_SYSTEM_START 0
start:
        BOOT_SETUP
        mov si, msg_title
        call print
        mov si, msg_no_system
        call print
        mov si, msg_press_key
        call print
        jmp restart_on_key
%endmacro

; Waits for a key, then asks the BIOS to boot again. Placed among the
; routines unless the program defines RESTART_ELSEWHERE and places it itself.
%macro RESTART_ON_KEY 0
restart_on_key:
        xor ah, ah
        int 0x16
        int 0x19
.halt:
        hlt
        jmp .halt
%endmacro

; The routines and texts, placed where the program expands this.
%macro BOOT_ROUTINES 0

        SERIAL_OUTPUT

%ifndef RESTART_ELSEWHERE
        RESTART_ON_KEY
%endif

        SERIAL_SETUP_TABLE

boot_drive:     db 0x80
msg_no_system:  db "No system is started from this drive.", 0
msg_press_key:  db "Press a key to restart.", 0
%endmacro
