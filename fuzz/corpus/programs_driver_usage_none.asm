; kestral 
