; kestral --trace run_trace.asm
; Each step on standard error: the address, the bytes, the instruction, the
; registers it changed and the source line; the step of the service has none.
 MOV CX,2
AGAIN: ADD AX,CX
 LOOP AGAIN
 MOV AH,4C
 INT 21
