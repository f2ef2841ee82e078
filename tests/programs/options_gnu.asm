; kestral -Xgnu options_gnu.asm
; The console report stays as it is; one more line, on standard error, gives
; the place in the form editors read (the bell of this message left out).
        NOP
        DB      START
START:  NOP
