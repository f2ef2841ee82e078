" Vim syntax file
" Language:   KESTRAL, the 8086 assembler dialect of the kestral program
" Install:    copy editors/vim/ to ~/.vim/ (cp -r editors/vim/. ~/.vim/): this
"             file, ftdetect/kestral.vim (*.asm files are KESTRAL sources) and
"             compiler/kestral.vim (:make fills the quickfix list). Or add the
"             installed copy to the runtime path:
"               set runtimepath+=/usr/local/share/vim/vimfiles
"
" Every number is hexadecimal without a suffix, so a word such as FACE is shown
" as a number; mnemonics, registers and labels take precedence where they apply.

if exists('b:current_syntax')
  finish
endif

syn case ignore

" Numbers: hexadecimal digits, an optional leading minus; 0x1F and 1FH as
" other assemblers write them; $, the address of the statement.
syn match   kestralNumber      "-\=\<\x\+\>"
syn match   kestralNumber      "\<0x\x\+\>"
syn match   kestralNumber      "\<\d\x*h\>"
syn match   kestralNumber      "\$"
syn match   kestralOperator    "[-+*/()]"

" Registers. DS also names the data directive; see kestralDirective below.
syn match   kestralRegister    "\<\%([ACDB][LHX]\|SP\|BP\|SI\|DI\|[ECSD]S\)\>"

" The first word of a line that is no mnemonic is a label, with or without a
" colon; a local label starts with a dot (.LOOP).
syn match   kestralLabel       "^\s*\zs[^ \t;':]\+:\="

" DS is the directive when an operand follows it (DS 10), else the register (PUSH DS).
syn match   kestralDirective   "\<DS\ze\s\+[^ \t;]"
syn keyword kestralDirective   DB DW DBE DWE EQU

" Prefixes, on a line of their own or before the instruction (REP MOVSB,
" ES: MOV AX,[BX]); a segment override also inside the brackets ([ES:BX]).
syn match   kestralPrefix      "\<[ECSD]S:"
syn keyword kestralPrefix      LOCK REP REPZ REPE REPNZ REPNE

syn keyword kestralMnemonic    ADD OR ADC SBB AND SUB XOR CMP TEST MOV
syn keyword kestralMnemonic    CALL JMP CALLF JMPF JMPS RET RETF INT
syn keyword kestralMnemonic    JO JNO JB JC JNAE JNB JAE JNC JZ JE JNZ JNE JBE JNA JA JNBE
syn keyword kestralMnemonic    JS JNS JPE JP JPO JNP JL JNGE JGE JNL JLE JNG JG JNLE
syn keyword kestralMnemonic    LOOP LOOPZ LOOPE LOOPNZ LOOPNE JCXZ
syn keyword kestralMnemonic    DAA DAS AAA AAS NOP CBW CWD WAIT PUSHF POPF SAHF LAHF
syn keyword kestralMnemonic    MOVSB MOVSW CMPSB CMPSW STOSB STOSW LODSB LODSW SCASB SCASW
syn keyword kestralMnemonic    INTO IRET XLAT HLT CMC CLC STC CLI STI CLD STD
syn keyword kestralMnemonic    AAD AAM IN OUT INC DEC LDS LES LEA NOT NEG MUL IMUL DIV IDIV
syn keyword kestralMnemonic    PUSH POP ROL ROR RCL RCR SHL SAL SHR SAR XCHG

" The 8086 word that the assembler does not encode, the coprocessor escape:
" it stops the run.
syn keyword kestralUnsupported ESC

syn keyword kestralSize        BYTE WORD
syn keyword kestralOffset      OFFSET

" A line holding only "-" stops the writing of code.
syn match   kestralStop        "^-$"

syn region  kestralString      start="'" end="'" oneline
" A comment is everything after the first ; outside quotes, apostrophes included.
syn match   kestralComment     ";.*$"

hi def link kestralNumber      Number
hi def link kestralRegister    Identifier
hi def link kestralLabel       Label
hi def link kestralDirective   PreProc
hi def link kestralPrefix      Special
hi def link kestralMnemonic    Statement
hi def link kestralUnsupported Error
hi def link kestralSize        Type
hi def link kestralOffset      Function
hi def link kestralStop        Special
hi def link kestralString      String
hi def link kestralComment     Comment
hi def link kestralOperator    Operator

let b:current_syntax = 'kestral'
