with (a as b, c as d,):
    pass
with (a, b) as c:
    pass
with (a):
    pass
with (a), (b):
    pass
async def f():
    async with a as (b, c), d:
        pass
    async for x, in y:
        await z
    else:
        pass
