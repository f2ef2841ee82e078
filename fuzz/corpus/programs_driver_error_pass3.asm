; no labels: pass 2 sizes nothing, so the error shows in pass 3,
; after the bytes of the first lines are written
 NOP
 MOV AX,1234
 MOV AX,[BX+]
 NOP
