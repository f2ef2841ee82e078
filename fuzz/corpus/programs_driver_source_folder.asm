; kestral SRC
