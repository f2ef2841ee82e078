; kestral boot_unformatted.asm B:A
; An image of zeros (dd if=/dev/zero) is no formatted floppy: its sector does
; not open with the short jump whose target is where the code goes. It is
; refused before pass 1 and stays as it was.
        NOP
