#x
# type: int
#!shebang
pass;break
continue  # fmt: skip
