"""Doc."""
import a
from . import (b,  # c
  c)
global x, y
assert x, "m"
# fmt: off
z  =  [1,
  # fmt: on
  2]
# fmt: on
q;r  # fmt: skip
