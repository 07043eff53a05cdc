"""What the Python formatter benches share (not a bench itself): the test-only driver module and best-of timing."""
import importlib.util
import pathlib
import sys
import time


def load_driver(build):
    """The test-only driver module built in `build`; exits when it is not built."""
    for path in sorted((pathlib.Path(build) / "tests" / "python_ext").glob("_fexo_python_test*.so")):
        spec = importlib.util.spec_from_file_location("_fexo_python_test", path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        return module
    sys.exit(f"no test-only driver module in {build}; build it first (scripts/build release)")


def best_of(runs, fn):
    """The shortest of `runs` timings of fn(), in seconds."""
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best
