; One apostrophe in a comment leaves a quote without partner.
NOP
NOP ;don't
