; kestral PROG
