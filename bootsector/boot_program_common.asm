; Pieces shared by the volume boot programs a rebuilt boot area receives:
; the start-up of the machine state, the outputs (video BIOS teletype and
; COM1) and the wait for a key before the BIOS bootstrap is tried again.
; Included by each program at its top; BOOT_ROUTINES places the routines
; and texts after the program's own code. The includer sets `org`.

COM1            equ 0x3F8
UART_WAIT       equ 0x4000                 ; polls of the line status per byte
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

; The routines and texts, placed where the program expands this.
%macro BOOT_ROUTINES 0

; COM1: 9600 baud, 8 data bits, no parity, one stop bit, no interrupts.
serial_init:
        mov si, uart_setup
        mov cx, (uart_setup_end - uart_setup) / 2
.port:
        lodsb                               ; register offset from COM1
        mov dx, COM1
        add dl, al
        lodsb                               ; value
        out dx, al
        loop .port
        ret

; Prints the zero-ended text at DS:SI, then a line break, on both outputs.
print:
        lodsb
        test al, al
        jz .end
        call put_char
        jmp print
.end:
        mov al, 13
        call put_char
        mov al, 10
        ; fall through

put_char:
        push si
        push ax
        mov ah, 0x0E
        mov bx, 0x0007
        int 0x10
        mov dx, COM1 + 5                    ; line status
        mov cx, UART_WAIT
.wait:
        in al, dx
        test al, 0x20                       ; transmitter holding register empty
        jnz .send
        loop .wait
.send:
        pop ax
        mov dx, COM1
        out dx, al
        pop si
        ret

%ifndef RESTART_ELSEWHERE
; Waits for a key, then asks the BIOS to boot again.
restart_on_key:
        xor ah, ah
        int 0x16
        int 0x19
.halt:
        hlt
        jmp .halt
%endif

uart_setup:
        db 1, 0x00                          ; interrupts off
        db 3, 0x80                          ; divisor latch access
        db 0, 12                            ; divisor 12: 9600 baud
        db 1, 0
        db 3, 0x03                          ; 8N1, latch closed
        db 2, 0xC7                          ; FIFO on and cleared
        db 4, 0x03                          ; DTR and RTS
uart_setup_end:

boot_drive:     db 0x80
msg_no_system:  db "No system is started from this drive.", 0
msg_press_key:  db "Press a key to restart.", 0
%endmacro
