; Hello, world for DOS. INT 21h function 09h prints the text at DS:DX up to
; its "$"; function 4Ch ends the program with the return code in AL.
; A .COM program starts with CS, DS, ES and SS all on its own segment, so the
; OFFSET( of the text is all that DX needs.
 MOV DX,OFFSET(MESSAGE)
 MOV AH,09
 INT 21
 MOV AX,4C00
 INT 21

MESSAGE: DB 'Hello, world!' 0D 0A '$'
