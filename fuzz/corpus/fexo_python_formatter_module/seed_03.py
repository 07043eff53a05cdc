f(a, # c
  b)
f(  # d
)
