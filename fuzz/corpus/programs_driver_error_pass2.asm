; with labels in the source, pass 2 sizes every line and finds the bad one
START: MOV AX,1
 MOV CS,AX
 MOV DS,1234
 JMP START
