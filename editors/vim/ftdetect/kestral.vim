" Vim file-type detection: a *.asm or *.ASM file is a KESTRAL source unless
" its first lines look like NASM, MASM or FASM source (SECTION, BITS, ORG,
" %define, .MODEL, PROC, FORMAT ...), which Vim's own detection then keeps.
"   let g:kestral_asm = 1      every .asm file is a KESTRAL source
"   let g:kestral_no_asm = 1   no .asm file is (use the modeline ; vim: set ft=kestral:)
" Vim's own rule has already made the file "asm", whose plugin leaves no undo
" and marks the buffer done: that mark is taken away first.

" Words that start a line (after an optional label) in the other assemblers'
" sources and stop a KESTRAL run.
let s:other_assemblers = '\c^\s*\%(\k\+:\=\s\+\)\=\%(section\|segment\|bits\|org\|cpu\|global\|extern\|'
      \ . 'times\|res[bwdq]\|incbin\|use16\|use32\|format\|include\|assume\|proc\|endp\|ends\|'
      \ . 'end\|public\|model\|[%.#]\a\+\)\%(\s\|$\)'

function! s:LooksLikeOtherAssembler() abort
  for line in getline(1, 200)
    if line =~# s:other_assemblers
      return 1
    endif
  endfor
  return 0
endfunction

function! s:DetectKestral() abort
  if get(g:, 'kestral_no_asm', 0)
    return
  endif
  if !get(g:, 'kestral_asm', 0) && s:LooksLikeOtherAssembler()
    return
  endif
  unlet! b:did_ftplugin
  set filetype=kestral
endfunction

autocmd BufRead,BufNewFile *.asm,*.ASM call s:DetectKestral()
