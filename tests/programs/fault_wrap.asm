; kestral fault_wrap.asm P
; After a "-" line addresses are counted on, and may pass FFFF, but no label
; is placed past the end of a .COM program: LAST lands on FFFF, WRAPPED would
; land on 10000h and stops pass 2 before any file is written.
START:   JMP LAST
         CALL WRAPPED
         DW OFFSET(LAST)
         DW OFFSET(WRAPPED)
-
         DS FEF5
LAST:    NOP
WRAPPED: JMPS LAST
         JMP START
