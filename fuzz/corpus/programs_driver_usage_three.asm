; kestral driver_usage_three.asm P extra
 NOP
