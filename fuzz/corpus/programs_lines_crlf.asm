; kestral lines_crlf.asm P
; CR LF line ends, a lone CR, a line cut after 255 characters, and the end mark 1Ah.
start:	MOV SI,OFFSET(data)
	MOV CX,len
len EQU 0003
NOPCLD
data DB 41                                                                                                                                                                                                                                                       42 43
DB 44
JMP start
this is never read: FOO BAR
