" Vim file-type detection: *.asm and *.ASM files are KESTRAL sources.
" To keep Vim's own detection of .asm files (NASM, MASM ...), put
"   let g:kestral_no_asm = 1
" in the vimrc and give a KESTRAL source the modeline  ; vim: set ft=kestral:
" Vim's own rule has already made the file "asm", whose plugin leaves no undo
" and marks the buffer done: that mark is taken away first.
autocmd BufRead,BufNewFile *.asm,*.ASM
      \ if !get(g:, 'kestral_no_asm', 0) |
      \   unlet! b:did_ftplugin |
      \   set filetype=kestral |
      \ endif
