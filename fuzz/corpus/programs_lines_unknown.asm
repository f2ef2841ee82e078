; XCHG is a listed word without a class.
start: nop
	xchg ax,bx ; swap
RET
