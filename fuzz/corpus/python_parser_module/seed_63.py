with (open(a) as f, b,):
  pass
with (a, b) as c: pass
