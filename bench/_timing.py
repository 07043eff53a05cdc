"""Timing the template benches share (not a bench itself)."""
import time


def passes_for(fn, items, seconds):
    """Runs fn over every item, in whole passes, until `seconds` have gone by: (passes, elapsed seconds)."""
    passes, start = 0, time.perf_counter()
    while True:
        for item in items:
            fn(item)
        passes += 1
        elapsed = time.perf_counter() - start
        if elapsed >= seconds:
            return passes, elapsed
