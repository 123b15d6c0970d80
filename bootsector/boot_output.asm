; The outputs every boot program of this system shares: the video BIOS
; teletype and COM1, written to together. SERIAL_OUTPUT places the routines,
; SERIAL_SETUP_TABLE the port settings serial_init walks; each program
; expands them where its layout wants them.

COM1            equ 0x3F8
UART_WAIT       equ 0x4000                 ; polls of the line status per byte

%macro SERIAL_OUTPUT 0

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
%endmacro

%macro SERIAL_SETUP_TABLE 0
uart_setup:
        db 1, 0x00                          ; interrupts off
        db 3, 0x80                          ; divisor latch access
        db 0, 12                            ; divisor 12: 9600 baud
        db 1, 0
        db 3, 0x03                          ; 8N1, latch closed
        db 2, 0xC7                          ; FIFO on and cleared
        db 4, 0x03                          ; DTR and RTS
uart_setup_end:
%endmacro
