x((
x[a,], x[*a], x[a+1:b], x[ # c
  :  # d
  b : # e
  c], x[::], x[a:
  # f
  b]
))
