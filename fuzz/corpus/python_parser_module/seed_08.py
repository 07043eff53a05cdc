for i in range(3):
    continue
else:
    break
while x := f():
    del a, b[0], c.d
else:
    del (e), [f, g]
