x((
a if  # c
b else
# d
c if d else (e if f else g), (y := # h
 1), await (z), [1, 2,]
))
