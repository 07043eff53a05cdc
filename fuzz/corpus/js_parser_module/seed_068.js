x = a
`b`