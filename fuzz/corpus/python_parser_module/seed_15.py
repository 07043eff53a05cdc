def f(*, a): pass
def g(*args: int, **kw: str): pass
def h(a, b=(1, 2), /): pass
