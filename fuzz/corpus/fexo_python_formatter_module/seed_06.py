if x:
    pass  # c
# d
y = [1,
  # e
  2]
