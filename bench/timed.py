#!/usr/bin/env python3
"""Runs a command once with its output thrown away and prints its wall-clock
seconds and its CPU seconds (user and system, from the kernel's account of
the child), both with microsecond resolution. Usage: timed.py command..."""
import os
import subprocess
import sys
import time

start = time.perf_counter()
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, _, usage = os.wait4(child.pid, 0)
wall = time.perf_counter() - start
print(f"{wall:.6f} {usage.ru_utime + usage.ru_stime:.6f}")
