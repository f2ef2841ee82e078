; kestral driver_bell.asm
START: NOP
 MOV AX,START
