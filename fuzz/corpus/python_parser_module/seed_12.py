if x:
  if y:
    pass
  # c
else:
	pass
