{"a": 1, **rest}  # noqa
lambda: (yield)
f"{x!r:>{w}}"  # t
