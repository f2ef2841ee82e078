; Runs a little program of one-letter commands on a number, as an interpreter
; does: each letter is looked up in NAMES, its place there picks the handler
; address from TABLE, and JMP WORD [BX] goes through that word to it.
;   +  adds one        D  doubles        X  swaps it with a second number
;   P  prints it       .  ends           any other letter prints "?"
; The program below prints "3 6 1 6 ? ".
COMMANDS EQU 5
        MOV SI,OFFSET(PROGRAM)
NEXT:   LODSB                   ; AL = the next letter, SI moves on
        MOV BX,0
FIND:   CMP AL,[OFFSET(NAMES)+BX]
        JZ FOUND
        INC BX
        CMP BX,COMMANDS
        JB FIND                 ; not found: BX = COMMANDS, the last handler
FOUND:  SAL BX,1                ; a word per handler
        LEA BX,[OFFSET(TABLE)+BX]
        JMP WORD [BX]

ADDONE: INC NUMBER
        JMP NEXT

DOUBLE: SAL NUMBER,1
        JMP NEXT

SWAP:   MOV AX,NUMBER
        XCHG AX,OTHER           ; the second number in, the first out
        MOV NUMBER,AX
        JMP NEXT

; PRINT writes NUMBER in decimal and a blank. Each DIV by ten leaves a digit
; in DX; they are pushed, so they come off the stack first digit first.
PRINT:  MOV AX,NUMBER
        MOV BX,0A
        MOV CX,0
DIGIT:  MOV DX,0
        DIV BX
        PUSH DX
        INC CX
        CMP AX,0
        JNZ DIGIT
SHOW:   POP DX
        ADD DL,'0'
        CALL PUTCHAR
        LOOP SHOW
        MOV DL,' '
        CALL PUTCHAR
        JMP NEXT

UNKNOWN: MOV DL,'?'
        MOV DH,' '
        CALL PUTCHAR
        XCHG DL,DH              ; then the blank
        CALL PUTCHAR
        JMP NEXT

FINISH: LEA DX,NEWLINE          ; LEA takes the address of a variable
        MOV AH,09
        INT 21
        MOV AX,4C00
        INT 21

; PUTCHAR prints the character in DL through DOS function 02h.
PUTCHAR: MOV AH,02
        INT 21
        RET

TABLE   DW OFFSET(ADDONE)       ; in the order of NAMES
        DW OFFSET(DOUBLE)
        DW OFFSET(SWAP)
        DW OFFSET(PRINT)
        DW OFFSET(FINISH)
        DW OFFSET(UNKNOWN)      ; for a letter that is none of them
NAMES   DB '+DXP.'
PROGRAM DB '+++PDPX+PXPZ.'
NUMBER  DW 0
OTHER   DW 0
NEWLINE DB 0D 0A '$'
