; kestral driver_listing.asm xp
; the listing: address, bytes padded to 14 columns, the line text
COUNT EQU 0003
START: NOP
 MOV AX,1234;three bytes and a comment
 mov word [bx+si+1234],5678
 DB 1 2 3 'TEXT'
 MOV CX,COUNT

AGAIN: LOOP AGAIN
-
; after the "-" line only addresses are counted
 MOV AX,OFFSET(START)
LAST: INT 20
 JMP LAST
