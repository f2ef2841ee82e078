; nothing after the end-of-file mark is read
 NOP
 CLC STC
 CMC
 INT 20
