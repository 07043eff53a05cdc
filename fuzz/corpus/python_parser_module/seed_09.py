global a, b
nonlocal c
from . import x as y
from ...a.b import (c, d as e,)
import os.path as p, sys
from __future__ import annotations
from .. import *
