; kestral missing.asm B:A
; Neither a.img nor missing.asm exists: the sector is read first, so the run
; stops with the read error and no line number.
        NOP
