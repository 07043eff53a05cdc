# c
(
  a # d
)