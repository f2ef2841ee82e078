; Labels keep at most 8 characters; a longer one is refused.
SHORT8CH: NOP
NINECHARS: RET
