@a.b(c)
@ d
class C(B, metaclass=M):
    @staticmethod
    async def f(a, /, b=1, *c, d, e=2, **f) -> int: ...
