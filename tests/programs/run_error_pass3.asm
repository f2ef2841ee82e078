; kestral --run run_error_pass3.asm
; An error in pass 3, after bytes were written: the run is not started and
; the assembly stops as it would without --run.
 MOV AX,4C00
 INT 21
 MOV AX,[MISSING]
