; An apostrophe in a comment is part of the comment: it's no quote.
NOP
NOP ;don't
