#!/usr/bin/env python3
"""Writes the benchmark inputs: a COFF file with one section of N words of
pseudo-random data at address 0 on page 0, the same data as a plain binary
(the bytes in memory order, least significant byte of each word first), and
a command file with one full 16M-word ROMS range for the -image case."""
import struct
import sys

words = int(sys.argv[1]) if len(sys.argv) > 1 else 8 * 1024 * 1024
out_dir = sys.argv[2] if len(sys.argv) > 2 else "."

# A simple linear congruential sequence: repeatable and not compressible.
data = bytearray(2 * words)
x = 12345
for i in range(0, len(data), 4):
    x = (x * 1103515245 + 12345) & 0xFFFFFFFF
    data[i:i + 4] = struct.pack("<I", x)[: min(4, len(data) - i)]

file_header_size, opt_size, section_size = 22, 28, 48
data_ptr = file_header_size + opt_size + section_size
header = struct.pack("<HHIIIHHH", 0x00C2, 1, 0, 0, 0, opt_size, 0, 0x0098)
optional = struct.pack("<HHIIIIII", 0x0108, 0, 2 * words, 0, 0, 0, 0, 0)
section = struct.pack("<8sIIIIIIIIIHH", b".text", 0, 0, words, data_ptr, 0, 0, 0, 0, 0x20, 0, 0)
with open(f"{out_dir}/big.out", "wb") as f:
    f.write(header + optional + section + data)
with open(f"{out_dir}/big.bin", "wb") as f:
    f.write(data)
with open(f"{out_dir}/image.cmd", "w") as f:
    f.write("ROMS { FULL: origin = 0, length = 0x1000000 }\n")
