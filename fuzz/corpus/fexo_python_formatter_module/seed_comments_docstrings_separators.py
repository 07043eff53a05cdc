"""Doc."""  # c0
# c1

class A:
    """Doc."""  # c2
    # c3

    x = 1


def f(
    a,
    # c4
    /
    # c5
):
    """Doc."""  # c6
    # c7


def g(a, /  # c8
      # c9
      ,): pass
x = (lambda a, b, c, d, e, fff
     # c10
     : 0)
