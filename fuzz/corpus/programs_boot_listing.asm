; kestral boot_listing.asm PB:A
; The code lands from 003Eh on, the target of the opening jump EB 3C 90 of
; the formatted image; the parameter block before it stays as it was.
START:  MOV AX,07C0
        MOV DS,AX
        MOV AL,FLAG
        INC AL
        MOV FLAG,AL
        JMPS START
FLAG    DB 1
