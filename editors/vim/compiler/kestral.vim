" Vim compiler file
" Compiler:   kestral, the assembler for the 8086
" Use:        :compiler kestral, then :make (the option word may follow, :make P).
"             kestral -Xgnu prints FILE:LINE: error: MESSAGE after its report,
"             which puts the error into the quickfix list, typed e; warnings
"             (w) and hints (n, FILE:LINE: note: ...) are taken too; the
"             console lines are left out of it.

if exists('current_compiler')
  finish
endif
let current_compiler = 'kestral'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

CompilerSet makeprg=kestral\ -Xgnu\ %:S
CompilerSet errorformat=%f:%l:\ %trror:\ %m,%f:%l:\ %tarning:\ %m,%f:%l:\ %tote:\ %m,
      \%f:\ %trror:\ %m,%-G%.%#
