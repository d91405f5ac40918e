#!/usr/bin/env python3
"""Writes the inputs of the scaling benchmark: for one kind of input and a
count N, a COFF file and, where the kind needs one, a command file.

Usage: make_scaling_input.py KIND N OUT_DIR [SEED]

Kinds (each grows one list of the program N-fold; everything else stays
small):
  roms      ROMS with N ranges, ascending, one word each
  sections  SECTIONS with N entries with addresses; .text among them, the
            others name no section of the file
  coff      a COFF file with N sections (N at most 65535) in shuffled
            address order on pages 0 and 1, N symbols, long names in the
            string table
  overlaps  a COFF file with N sections (N at most 65535), each overlapping
            the three placed before it, in shuffled file order, so that the
            sections covering an address stand anywhere in the list
  bootmix   a COFF file with N sections (N at most 65535) at one address and
            a SECTIONS list that boot-loads every other one, so that the
            boot table is closed and opened again at every section
  onames    a command file of N -o names
  files     one FILES list of N names

Always written: prog.out (the COFF file); for all kinds but coff and
overlaps also prog.cmd. The same KIND, N and SEED always give the same bytes."""
import os
import random
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from coff_strings import StringTable  # noqa: E402

FILE_HEADER = 22
OPT_HEADER = 28
SECTION_HEADER = 48
SYMBOL_ENTRY = 18
C_EXT = 2


def coff_file(sections, symbols):
    """sections: (name, load_addr, page, words); symbols: (name, value)."""
    strings = StringTable()
    name_field = strings.name_field

    data_ptr = FILE_HEADER + OPT_HEADER + SECTION_HEADER * len(sections)
    headers = bytearray()
    data = bytearray()
    for name, load_addr, page, words in sections:
        headers += struct.pack("<8sIIIIIIIIIHH", name_field(name), load_addr, load_addr,
                               len(words), data_ptr + len(data), 0, 0, 0, 0, 0x20, 0, page)
        data += struct.pack(f"<{len(words)}H", *words)
    symtab_ptr = data_ptr + len(data)
    table = bytearray()
    for name, value in symbols:
        table += struct.pack("<8sIhHBB", name_field(name), value, 1, 0, C_EXT, 0)
    header = struct.pack("<HHIIIHHH", 0x00C2, len(sections), 0, symtab_ptr, len(symbols),
                         OPT_HEADER, 0, 0x0098)
    entry = sections[0][1] if sections else 0
    optional = struct.pack("<HHIIIIII", 0x0108, 0, 0, 0, 0, entry, 0, 0)
    return header + optional + headers + data + table + strings.table()


def one_text_section():
    return coff_file([(".text", 0x100, 0, list(range(16)))], [("_c_int00", 0x100)])


def roms(n, rng):
    lines = ["ROMS {"]
    for i in range(n):
        lines.append(f"  R{i}: origin = 0x{0x100 + i:x}, length = 1")
    lines.append("}")
    return one_text_section(), "\n".join(lines) + "\n"


def sections_kind(n, rng):
    order = list(range(n))
    rng.shuffle(order)
    lines = ["SECTIONS {"]
    for i in order:
        name = ".text" if i == 0 else f"s{i}"
        lines.append(f"  {name}: paddr = 0x{0x100 + 16 * i:x}")
    lines.append("}")
    return one_text_section(), "\n".join(lines) + "\n"


def coff_kind(n, rng):
    if n > 0xFFFF:
        raise SystemExit("a COFF file holds at most 65535 sections")
    slots = list(range(n))
    rng.shuffle(slots)
    sections = []
    symbols = []
    for i, slot in enumerate(slots):
        # Half the names do not fit a header and live in the string table.
        name = f"sect_{i:06d}" if i % 2 else f"s{i}"
        page = slot % 2
        words = [rng.getrandbits(16) for _ in range(4)]
        sections.append((name, 0x100 + 8 * (slot // 2), page, words))
        symbols.append((f"symbol_{i:06d}" if i % 2 else f"y{i}", 0x100 + slot))
    return coff_file(sections, symbols), None


def overlaps(n, rng):
    if n > 0xFFFF:
        raise SystemExit("a COFF file holds at most 65535 sections")
    slots = list(range(n))
    rng.shuffle(slots)
    # Section i starts one word after section i - 1 and is 4 words long.
    sections = [(f"o{slot}", 0x100 + slot, 0, [rng.getrandbits(16) for _ in range(4)])
                for slot in slots]
    return coff_file(sections, [("_c_int00", 0x100)]), None


def bootmix(n, rng):
    if n > 0xFFFF:
        raise SystemExit("a COFF file holds at most 65535 sections")
    sections = [(f"m{i}", 0x100, 0, [rng.getrandbits(16) for _ in range(4)]) for i in range(n)]
    # Every section entry has the table's address, so the list order is the output
    # order: boot-loaded and plain sections take turns.
    lines = ["-bootorg 0x100", "SECTIONS {"]
    lines += [f"  m{i}: boot" if i % 2 == 0 else f"  m{i}" for i in range(n)]
    lines.append("}")
    return coff_file(sections, [("_c_int00", 0x100)]), "\n".join(lines) + "\n"


def onames(n, rng):
    return one_text_section(), "".join(f"-o out{i}.x\n" for i in range(n))


def files_kind(n, rng):
    # Command-file lines are short: one name a line.
    names = "".join(f"  f{i}.x\n" for i in range(n))
    return one_text_section(), f"ROMS {{ R: origin = 0x100, length = 0x100 files = {{\n{names}}} }}\n"


KINDS = {"roms": roms, "sections": sections_kind, "coff": coff_kind, "overlaps": overlaps,
         "bootmix": bootmix, "onames": onames, "files": files_kind}


def main():
    kind, n, out_dir = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 15
    coff, cmd = KINDS[kind](n, random.Random(seed))
    with open(f"{out_dir}/prog.out", "wb") as f:
        f.write(coff)
    if cmd is not None:
        with open(f"{out_dir}/prog.cmd", "w") as f:
            f.write(cmd)


if __name__ == "__main__":
    main()
