; BOOT.ASM - a boot sector that greets on the screen and on the serial port COM1
;
; Assemble it into the boot sector of a FAT12 floppy image a.img in this folder:
;     mkfs.fat -C a.img 1440
;     kestral boot.asm B:A
; The formatted sector opens with the jump EB 3C 90, so the code starts at offset
; 003Eh and the parameter block of the disk in front of it stays as it was. The
; BIOS loads the sector at 0000:7C00; with DS = 07C0 every label is the offset of
; its byte in the sector. The code ends well before the signature 55 AA at 01FEh.
; (Operands end at the end of the line: a blank before a comment would become
; part of the operand, so the comments stand on lines of their own.)

; A stack that grows down from just below the sector.
        CLI
        XOR AX,AX
        MOV SS,AX
        MOV SP,7C00
        STI
; Labels are offsets in the sector, which starts at 07C0:0000.
        MOV AX,07C0
        MOV DS,AX
        CLD
; COM1 (port 0): 9600 baud, no parity, one stop bit, 8 data bits.
        MOV AX,00E3
        MOV DX,0
        INT 14
        MOV SI,OFFSET(MESSAGE)
NEXT:   LODSB
        CMP AL,0
        JZ HALT
; Write AL on the screen as a teletype would, page 0, light grey.
        PUSH AX
        MOV AH,0E
        MOV BX,0007
        INT 10
        POP AX
; Send AL on COM1.
        MOV AH,01
        MOV DX,0
        INT 14
        JMPS NEXT
; Wait for the next interrupt, for ever.
HALT:   HLT
        JMPS HALT

MESSAGE DB 'Hello from a KESTRAL boot sector!' 0D 0A 00
