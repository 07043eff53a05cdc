from x import (a  # a
  as b, c as  # b
  d)
with (  # c
  a as b): pass
@d
# c
class A: pass
