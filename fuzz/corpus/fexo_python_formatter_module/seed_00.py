x((
name
))
