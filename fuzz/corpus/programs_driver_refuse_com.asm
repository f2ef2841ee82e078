; kestral prog.com
