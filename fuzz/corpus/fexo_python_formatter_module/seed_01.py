# lead
x  # trail



y
