; Prints the numbers 1 to 20 in decimal, one to a line. Every number in the
; source is hexadecimal: 14 is twenty, 0A is ten.
LAST EQU 14
 MOV BX,1
NEXT: MOV AX,BX
 CALL DECIMAL
 MOV DX,OFFSET(NEWLINE)
 MOV AH,09
 INT 21
 INC BX
 CMP BX,LAST
 JBE NEXT
 MOV AX,4C00
 INT 21

; DECIMAL prints AX as an unsigned decimal number. Each DIV by ten leaves the
; last digit in DX; the digits are pushed, so they come off the stack first
; digit first. DOS function 02h prints the character in DL.
DECIMAL: MOV CX,0
DIGIT: MOV DX,0
 DIV TEN
 PUSH DX
 INC CX
 CMP AX,0
 JNZ DIGIT
SHOW: POP DX
 ADD DL,'0'
 MOV AH,02
 INT 21
 LOOP SHOW
 RET

TEN: DW 0A
NEWLINE: DB 0D 0A '$'
