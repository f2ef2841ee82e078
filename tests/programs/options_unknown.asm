; kestral --quit options_unknown.asm
; An unknown option is refused before anything is read or written.
        NOP
