" Vim file-type plugin for KESTRAL sources: :make assembles the file with
" kestral -Xgnu and fills the quickfix list (see compiler/kestral.vim).
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

compiler kestral
setlocal comments=:; commentstring=;%s
let b:undo_ftplugin = 'setlocal makeprg< errorformat< comments< commentstring<'
