; kestral boot_limit_error.asm B:B
; A word may start at 01FEh at most: this one would start at 01FFh. The run
; stops in pass 3 and the sector is not written.
        MOV AX,1234
        DS 1BE
        DW 5678
