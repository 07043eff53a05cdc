lazy import a.b as c
lazy from .x import y
lazy = 1
