; kestral fault_wrap.asm P
; Labels past FFFF wrap to 0000: pass 2 places them there, pass 3 finds them
; there, and jumps, calls and OFFSET( across the wrap are 16-bit differences.
START:   JMP LAST
         CALL WRAPPED
         DW OFFSET(LAST)
         DW OFFSET(WRAPPED)
-
         DS FEF5
LAST:    NOP
WRAPPED: JMPS LAST
         JMP START
