def f(a,
      # own
      *# c0
      , b): pass
def g(x, /  # c1
, *# c2
, b): pass
def h(a,
      # own
      /# c3
      , b): pass
def i(a, *# c4
 args, k, **# c5
 kw): pass
def j(a, *args# c6
, b, **kwargs# c7
): pass
f(lambda a, *# c8
, b: 0)
f(lambda a, /, *# c9
 args, **# c10
 kw: 0)
f(a, *# c11
 args, **# c12
 kw)
