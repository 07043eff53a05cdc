import a . b
from ... import *
del a, (b)
global g, h
