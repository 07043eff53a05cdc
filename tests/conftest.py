import pathlib
import sys

# Tests import the package from the source tree, where the build puts the extension.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "python"))
