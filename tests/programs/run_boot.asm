; kestral --run --screen run_boot.asm B:A
; The patched sector boots at 0000:7C00 with DL the drive. INT 13h reads the
; second sector of the image to 0000:0600, and its text goes to the screen through
; the teletype of INT 10h, then the drive number; a HLT with the interrupts
; off ends the run.
 XOR AX,AX
 MOV DS,AX
 MOV ES,AX
 MOV BX,0600
 MOV AX,0201
 MOV CX,0002
 MOV DH,0
 INT 13
 JC FAIL
 MOV SI,0600
NEXT: LODSB
 CMP AL,0
 JZ DONE
 MOV AH,0E
 INT 10
 JMPS NEXT
FAIL: MOV AL,'!'
 MOV AH,0E
 INT 10
DONE: MOV AL,DL
 ADD AL,'0'
 MOV AH,0E
 INT 10
 CLI
 HLT
