; ESC is a listed word without a class.
start: nop
	esc ax,bx ; swap
RET
