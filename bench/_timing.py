"""Timing the template benches share (not a bench itself)."""
import ctypes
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


def best_cpu_time(fn, runs):
    """The shortest of `runs` CPU times of this process running fn(), in seconds, and fn's last result."""
    best, result = float("inf"), None
    for _ in range(runs):
        start = time.process_time()
        result = fn()
        best = min(best, time.process_time() - start)
    return best, result


def keep_allocator_memory():
    """Tells glibc to keep the memory it takes from the system (no mmap, no trim); True when it took.

    Otherwise blocks past the allocator's mmap threshold are faulted in anew on every call, a
    cost per MB that steps with the size (and is high on some virtual machines) and would hide
    how the work itself grows."""
    libc = ctypes.CDLL("libc.so.6")
    m_trim_threshold, m_mmap_max = -1, -4
    return libc.mallopt(m_mmap_max, 0) == 1 and libc.mallopt(m_trim_threshold, 2**31 - 1) == 1
