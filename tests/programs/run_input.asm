; kestral --run run_input.asm
; Keys from standard input: INT 16h AH=01h looks without taking, AH=00h takes
; (a line end is the Enter key, 0D), INT 21h AH=01h echoes. The character of
; each key taken by INT 16h goes out through AH=02h; the wait after the last
; key ends the run with a note.
NEXT: MOV AH,01
 INT 16
 MOV AH,00
 INT 16
 MOV DL,AL
 MOV AH,02
 INT 21
 MOV AH,01
 INT 21
 JMPS NEXT
