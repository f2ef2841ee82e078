; kestral lines_fields.asm P
; Fields of lines: labels with and without colon, tabs, comments, quotes.
start:	mov ax,OFFSET(msg)	; label joined by a tab
next:MOV DX,OFFSET(next)
ADD: NOP			; a label spelled like a mnemonic
ADD AX,BX
alone
CS:
here:es:
   movsb
chr	EQU	'q'
B2 EQU B1
B1 EQU 0002
MOV AL,chr
MOV AL,';';a quoted semicolon is no comment
MOV CX,B2
mov byte[bx],'x'
- 
msg DB 'It''s; ok' 0D 0A '$'
cnt DW 1 2 3
buf DS 3
MOV AX,cnt
MOV BL,buf
-
MOV AX,OFFSET(tail)
tail
