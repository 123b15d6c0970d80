; Boot program of the volumes made by the disk builder. It is copied to the
; jump target of a FAT boot sector (0x3E, 0x40 or 0x5A), so it addresses its
; message relative to itself and works whatever CS:IP the BIOS chose.
bits 16

start:
        cli
        xor     ax, ax
        mov     ss, ax
        mov     sp, 0x7C00
        sti
        cld
        call    .here
.here:
        pop     si
        add     si, message - .here
.print:
        cs lodsb
        test    al, al
        jz      .wait
        mov     ah, 0x0E                ; teletype output
        mov     bx, 0x0007
        int     0x10
        jmp     .print
.wait:
        xor     ah, ah                  ; wait for a key
        int     0x16
        int     0x19                    ; then try to boot again
.halt:
        hlt
        jmp     .halt

message:
        db      13, 10, "This disk has no operating system.", 13, 10
        db      "Remove it and press a key.", 13, 10, 0
