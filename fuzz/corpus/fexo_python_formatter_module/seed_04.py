class A:  # a
  def f(self):  # b
    return 1  # c
  # d
# e
