; kestral driver_wrap.asm P
; in a .COM program the address wraps from FFFF to 0000 without a message
 DS FEFE
 MOV AX,1234
 NOP
