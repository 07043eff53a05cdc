x((
0XABcd, 1E+10, 1.E5, .5j, 10J, -(a**b), not  x, ~y
))
