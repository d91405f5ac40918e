#!/usr/bin/env python3
"""Writes many.out: a COFF file with N one-word sections (default 65535,
the most a file header can count) at the addresses 0, 2, 4, ... of page 0,
so that the map lists N sections with holes between them."""
import struct
import sys

count = int(sys.argv[1]) if len(sys.argv) > 1 else 65535
out_dir = sys.argv[2] if len(sys.argv) > 2 else "."

file_header_size, opt_size, section_size = 22, 28, 48
data_start = file_header_size + opt_size + section_size * count
header = struct.pack("<HHIIIHHH", 0x00C2, count, 0, 0, 0, opt_size, 0, 0x0098)
optional = struct.pack("<HHIIIIII", 0x0108, 0, 2 * count, 0, 0, 0, 0, 0)
sections = bytearray()
data = bytearray()
for i in range(count):
    name = f".s{i:05d}".encode()
    sections += struct.pack("<8sIIIIIIIIIHH", name, 2 * i, 2 * i, 1, data_start + 2 * i,
                            0, 0, 0, 0, 0x20, 0, 0)
    data += struct.pack("<H", i & 0xFFFF)
with open(f"{out_dir}/many.out", "wb") as f:
    f.write(header + optional + sections + data)
