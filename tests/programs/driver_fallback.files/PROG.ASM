; PROG is found as PROG.ASM
 MOV AH,4C
 INT 21
