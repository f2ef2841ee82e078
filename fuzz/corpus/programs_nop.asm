; kestral nop.asm P
 NOP
