; Strings and tables. A greeting is copied into a buffer with REP MOVSB, the
; small letters of the copy become capitals one byte per LOOP round, and the
; number of letters changed is printed as a digit looked up with XLAT.
; LENGTH is the size of the greeting: 13 characters, CR, LF and the "$".
LENGTH EQU 10
 CLD
 MOV SI,OFFSET(GREETING)
 MOV DI,OFFSET(COPY)
 MOV CX,LENGTH
 REP
 MOVSB
 CALL UPCASE
 MOV DX,OFFSET(GREETING)
 CALL PRINT
 MOV DX,OFFSET(COPY)
 CALL PRINT
; CHANGED is a word data label: standing bare it is the word in memory.
 MOV AX,CHANGED
 MOV BX,OFFSET(DIGITS)
 XLAT
 MOV DL,AL
 MOV AH,02
 INT 21
 MOV AX,4C00
 INT 21

; UPCASE turns a to z in COPY into A to Z and counts them in CHANGED.
UPCASE: MOV SI,OFFSET(COPY)
 MOV CX,LENGTH
UPNEXT: MOV AL,[SI]
 CMP AL,'a'
 JB KEEP
 CMP AL,'z'
 JA KEEP
 SUB AL,20
 MOV [SI],AL
 INC CHANGED
KEEP: INC SI
 LOOP UPNEXT
 RET

; PRINT shows the text at DX up to its "$".
PRINT: MOV AH,09
 INT 21
 RET

GREETING: DB 'Hello, world!' 0D 0A '$'
COPY: DS 10
CHANGED: DW 0
DIGITS: DB '0123456789ABCDEF'
