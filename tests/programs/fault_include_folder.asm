; A DBE of a folder in a source without labels: pass 2 sizes nothing, and pass 3
; cannot read it: run-time error 5; the bytes emitted before stay in the file.
        MOV AX,1
        DBE DATA
        NOP
