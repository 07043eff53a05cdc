match p:
    case [a, *rest] | (a, *_):
        pass
    case {'k': v, **kw}:
        pass
    case Point(x, y=0) as pt if pt:
        pass
    case a.b.c:
        pass
    case _:
        pass
