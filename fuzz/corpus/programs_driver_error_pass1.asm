; a label defined twice stops pass 1 on the second definition
START: NOP
 MOV AX,1
LOOP1: DEC AX
 JNZ LOOP1
 INT 20
start: nop
 NOP
