;;; kestral-mode.el --- Major mode for sources of the kestral 8086 assembler  -*- lexical-binding: t -*-

;; Install: put this file on the load path (or load it) and add
;;   (require 'kestral-mode)
;; to the init file.  A *.asm file is then a KESTRAL source unless its first
;; lines look like NASM, MASM or FASM source; set `kestral-asm' to t to take
;; every .asm file.  M-x compile runs "kestral -Xgnu FILE", and the errors,
;; warnings and hints it prints are found as the lines of GNU tools are.
;;
;; The word lists are those of the Vim syntax file (editors/vim/syntax/kestral.vim);
;; the editors test checks that they agree.

;;; Code:

(require 'compile)

(defgroup kestral nil "Sources of the kestral 8086 assembler." :group 'languages)

(defcustom kestral-asm nil
  "When non-nil, every .asm file is a KESTRAL source."
  :type 'boolean)

(defconst kestral-mnemonics
  '("ADD" "OR" "ADC" "SBB" "AND" "SUB" "XOR" "CMP" "TEST" "MOV"
    "CALL" "JMP" "CALLF" "JMPF" "JMPS" "RET" "RETF" "INT"
    "JO" "JNO" "JB" "JC" "JNAE" "JNB" "JAE" "JNC" "JZ" "JE" "JNZ" "JNE" "JBE" "JNA" "JA" "JNBE"
    "JS" "JNS" "JPE" "JP" "JPO" "JNP" "JL" "JNGE" "JGE" "JNL" "JLE" "JNG" "JG" "JNLE"
    "LOOP" "LOOPZ" "LOOPE" "LOOPNZ" "LOOPNE" "JCXZ"
    "DAA" "DAS" "AAA" "AAS" "NOP" "CBW" "CWD" "WAIT" "PUSHF" "POPF" "SAHF" "LAHF"
    "MOVSB" "MOVSW" "CMPSB" "CMPSW" "STOSB" "STOSW" "LODSB" "LODSW" "SCASB" "SCASW"
    "INTO" "IRET" "XLAT" "HLT" "CMC" "CLC" "STC" "CLI" "STI" "CLD" "STD"
    "AAD" "AAM" "IN" "OUT" "INC" "DEC" "LDS" "LES" "LEA" "NOT" "NEG" "MUL" "IMUL" "DIV" "IDIV"
    "PUSH" "POP" "ROL" "ROR" "RCL" "RCR" "SHL" "SAL" "SHR" "SAR" "XCHG")
  "The instructions of the 8086 that kestral encodes.")

(defconst kestral-directives '("DB" "DW" "DBE" "DWE" "EQU")
  "The data directives and EQU; DS is a directive only when an operand follows it.")

(defconst kestral-prefixes '("LOCK" "REP" "REPZ" "REPE" "REPNZ" "REPNE")
  "The prefixes, before the instruction on its line or on a line of their own;
the segment prefixes are ES: CS: SS: DS:, also inside the brackets ([ES:BX]).")

(defconst kestral-unsupported '("ESC")
  "The 8086 word that kestral does not encode: it stops the run.")

(defconst kestral-sizes '("BYTE" "WORD"))

(defconst kestral-registers
  '("AL" "CL" "DL" "BL" "AH" "CH" "DH" "BH" "AX" "CX" "DX" "BX" "SP" "BP" "SI" "DI"
    "ES" "CS" "SS" "DS"))

(defun kestral--words (words)
  (concat "\\_<" (regexp-opt words t) "\\_>"))

(defconst kestral-font-lock-keywords
  `(("^-$" . font-lock-preprocessor-face)
    (,(kestral--words kestral-unsupported) . font-lock-warning-face)
    (,(kestral--words kestral-mnemonics) . font-lock-keyword-face)
    (,(kestral--words kestral-directives) . font-lock-preprocessor-face)
    ("\\_<DS\\_>\\(?:[ \t]+[^ \t;\n]\\)" 0 font-lock-preprocessor-face)
    (,(kestral--words kestral-prefixes) . font-lock-builtin-face)
    ("\\_<[ECSD]S:" . font-lock-builtin-face)
    (,(kestral--words kestral-registers) . font-lock-variable-name-face)
    (,(kestral--words kestral-sizes) . font-lock-type-face)
    ("\\_<OFFSET\\_>" . font-lock-builtin-face)
    ("^[ \t]*\\([^- \t\n;':][^ \t\n;':]*:?\\)" 1 font-lock-function-name-face)
    ("-?\\_<[0-9A-Fa-f]+\\_>" . font-lock-constant-face)
    ;; 0x1F and 1FH as other assemblers write them, and $, the statement's address.
    ("\\_<0[xX][0-9A-Fa-f]+\\_>" . font-lock-constant-face)
    ("\\_<[0-9][0-9A-Fa-f]*[hH]\\_>" . font-lock-constant-face)
    ("\\_<\\$\\_>" . font-lock-constant-face))
  "What is shown in a KESTRAL source; a word that is no mnemonic first on its line is a label.")

(defvar kestral-mode-syntax-table
  (let ((table (make-syntax-table)))
    (modify-syntax-entry ?\; "<" table)
    (modify-syntax-entry ?\n ">" table)
    (modify-syntax-entry ?' "\"" table)
    (modify-syntax-entry ?\" "." table)
    (dolist (c '(?_ ?$ ?? ?@ ?.)) (modify-syntax-entry c "_" table))
    (dolist (c '(?+ ?- ?* ?, ?: ?\[ ?\] ?\( ?\))) (modify-syntax-entry c "." table))
    table)
  "The first semicolon outside quotes starts a comment to the line's end, an
apostrophe in it included; single quotes enclose a string.")

;; kestral -Xgnu: FILE:LINE: error: MESSAGE, and warnings and notes the same
;; way; before a line is read, FILE: error: MESSAGE.
(defconst kestral-compilation-regexps
  '((kestral "^\\([^: \t\n][^:\n]*\\):\\([0-9]+\\): \\(?:error\\|\\(warning\\)\\|\\(note\\)\\): " 1 2 nil (3 . 4))
    (kestral-file "^\\([^: \t\n][^:\n]*\\): error: " 1 nil nil 2)))

(dolist (entry kestral-compilation-regexps)
  (setq compilation-error-regexp-alist-alist
        (cons entry (assq-delete-all (car entry) compilation-error-regexp-alist-alist)))
  (add-to-list 'compilation-error-regexp-alist (car entry)))

;;;###autoload
(define-derived-mode kestral-mode prog-mode "KESTRAL"
  "Major mode for sources of the kestral 8086 assembler."
  (setq-local font-lock-defaults '(kestral-font-lock-keywords nil t))
  (setq-local comment-start "; ")
  (setq-local comment-start-skip ";+[ \t]*")
  (setq-local compile-command
              (concat "kestral -Xgnu "
                      (if buffer-file-name (shell-quote-argument (file-name-nondirectory buffer-file-name)) ""))))

(defconst kestral-other-assembler-regexp
  (concat "^[ \t]*\\(?:[[:alnum:]_.$?@]+:?[ \t]+\\)?"
          (regexp-opt '("section" "segment" "bits" "org" "cpu" "global" "extern" "times"
                        "resb" "resw" "resd" "resq" "incbin" "use16" "use32" "format" "include"
                        "assume" "proc" "endp" "ends" "end" "public" "model") t)
          "\\(?:[ \t]\\|$\\)\\|^[ \t]*[%.#][[:alpha:]]+\\(?:[ \t]\\|$\\)")
  "A line that starts so is NASM, MASM or FASM source, never KESTRAL.")

(defun kestral-looks-like-other-assembler ()
  "True when the first 200 lines of the buffer look like NASM, MASM or FASM source."
  (save-excursion
    (goto-char (point-min))
    (let ((case-fold-search t))
      (re-search-forward kestral-other-assembler-regexp
                         (save-excursion (forward-line 200) (point)) t))))

;;;###autoload
(defun kestral-or-asm-mode ()
  "KESTRAL mode for a .asm file, unless it looks like another assembler's source."
  (if (or kestral-asm (not (kestral-looks-like-other-assembler)))
      (kestral-mode)
    (asm-mode)))

;;;###autoload
(add-to-list 'auto-mode-alist '("\\.[aA][sS][mM]\\'" . kestral-or-asm-mode))

(provide 'kestral-mode)
;;; kestral-mode.el ends here
