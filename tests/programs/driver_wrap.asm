; kestral driver_wrap.asm P
; a .COM program ends at FFFF: without labels, pass 3 stops at the word that
; would pass it, after the opcode at FFFE
 DS FEFE
 MOV AX,1234
 NOP
