; Accepted as the language says, with a warning each on standard error: a
; byte cut to fit, a lone misspelt mnemonic, a far jump through a byte.
        MOV AL,100
STOSBB
        JMPF VEC
        INT 20
VEC     DB 0
