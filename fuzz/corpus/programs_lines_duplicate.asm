; The second START stops pass 1.
START: NOP
buf DB 1
start	RET
