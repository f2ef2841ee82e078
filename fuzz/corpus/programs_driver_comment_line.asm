; kestral driver_comment_line.asm B:A
; the sector cannot be written back: the error is on the last line,
; which holds only a comment, so the line shown is empty
 NOP
; end
