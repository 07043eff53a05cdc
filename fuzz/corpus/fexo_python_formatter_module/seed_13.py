(lambda  # c
  x: x)
x[  # c
  1:2]
x[1:2:  # c
]
def f(a,
  # c
  /, b, *, c): pass
{1:  # c
  2, **  # d
  e}
(a
 +  # c
 b)
[x for  # c
  x in y if  # d
  z]
match x:
  case {**rest  # c
  }: pass
  case (a  # c
    as b): pass
