; kestral PROG.TXT
 NOP
