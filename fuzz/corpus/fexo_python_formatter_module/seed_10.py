a \
 + b  # c

None
...
True