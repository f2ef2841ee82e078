; kestral --help
; The help screen lists every option; nothing is assembled, exit code 0.
        NOP
