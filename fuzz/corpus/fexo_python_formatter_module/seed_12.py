if x:
    a
# c
else:
    b
for x in y:
    a
# c
else:
    b
try:
    a
# c
except E:
    b
