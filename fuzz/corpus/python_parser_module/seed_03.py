match = 1
match(x)
match[1] = 2
match.x: int = 3
case = match - 1
