a = b = c, *d
a.b += 1
x[0]: int
(y): str = 'v'
assert x, 'm'
raise E from c
return
return a, *b
x = yield
y = yield from z
lambda: (yield)
