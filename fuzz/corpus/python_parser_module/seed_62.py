if a:
  x
elif b: y
else:
  z;
