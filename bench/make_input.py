#!/usr/bin/env python3
"""Writes the benchmark inputs into a folder, from fixed seeds:
- big.out: a COFF file with one section of N words of pseudo-random data at
  address 0 on page 0; big.bin: the same data as a plain binary (the bytes
  in memory order, least significant byte of each word first), for the
  peers;
- half.out: N/2 such words at address N/4, and image.cmd: one range of N
  words from 0, so that -image fills half of it; image.bin: that whole
  image as the peers get it (fill bytes 0xFF).
Usage: make_input.py [words] [folder]"""
import struct
import sys

words = int(sys.argv[1]) if len(sys.argv) > 1 else 16 * 1024 * 1024
out_dir = sys.argv[2] if len(sys.argv) > 2 else "."


def pseudo_random(nbytes, seed):
    # A simple linear congruential sequence: repeatable and not compressible.
    data = bytearray(nbytes)
    x = seed
    for i in range(0, nbytes, 4):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        data[i:i + 4] = struct.pack("<I", x)[: min(4, nbytes - i)]
    return data


def coff(data, addr):
    file_header_size, opt_size, section_size = 22, 28, 48
    data_ptr = file_header_size + opt_size + section_size
    nwords = len(data) // 2
    header = struct.pack("<HHIIIHHH", 0x00C2, 1, 0, 0, 0, opt_size, 0, 0x0098)
    optional = struct.pack("<HHIIIIII", 0x0108, 0, len(data), 0, 0, 0, 0, 0)
    section = struct.pack("<8sIIIIIIIIIHH", b".text", addr, addr, nwords, data_ptr, 0, 0, 0, 0,
                          0x20, 0, 0)
    return header + optional + section + data


data = pseudo_random(2 * words, 12345)
with open(f"{out_dir}/big.out", "wb") as f:
    f.write(coff(data, 0))
with open(f"{out_dir}/big.bin", "wb") as f:
    f.write(data)

half = pseudo_random(words, 54321)
with open(f"{out_dir}/half.out", "wb") as f:
    f.write(coff(half, words // 4))
with open(f"{out_dir}/image.bin", "wb") as f:
    gap = b"\xff" * (words // 2)
    f.write(gap + half + gap)
with open(f"{out_dir}/image.cmd", "w") as f:
    f.write(f"ROMS {{ FULL: origin = 0, length = 0x{words:x} }}\n")
