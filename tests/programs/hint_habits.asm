; kestral -Xgnu hint_habits.asm
; A NASM habit: the report on the console as always, then on standard error
; the error line and the note that says what to write instead.
        ORG 100H
        MOV AH,4C
        INT 21
