match match:
  case case if case: pass
  case [1, *_] | {"k": _, **r} | P(1, x=_): pass
