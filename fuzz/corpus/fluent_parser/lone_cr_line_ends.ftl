k = a
    b 
# c
d=
-t =   
e = { $x ->
   *[o] 
}
f = g