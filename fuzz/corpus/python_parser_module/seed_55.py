class C[T = int](B): pass
