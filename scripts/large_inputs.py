"""Large-format inputs for scripts/compare_builds.sh: write_inputs writes
COFF files with several sections (gaps, odd sizes, 64K page crossings,
both pages, both byte orders) from a fixed seed, and the command files
that go with them; every format runs over each COFF file with each of
OPTION_SETS."""
import random
import struct

FORMATS = ["-a", "-i", "-m", "-m1", "-m2", "-m3", "-t", "-x", "--b", "--w", "--d"]
# Each set: options, then the command file (or none).
OPTION_SETS = [
    ("", ""), ("-byte", ""), ("-memwidth 8", ""), ("-romwidth 16", ""),
    ("-memwidth 32 -romwidth 8", ""), ("-order MS", ""), ("-datawidth 8", ""),
    ("-olength 4", ""), ("-olength 1 -romwidth 16", ""), ("", "ranges.cmd"),
    ("-byte", "ranges.cmd"), ("-memwidth 32", "wide.cmd"), ("-memwidth 32 -byte", "wide.cmd"),
    ("-memwidth 8", "bytes.cmd"), ("-memwidth 8 -byte -order MS", "bytes.cmd"),
    ("-memwidth 8 -image", "bytes.cmd"), ("-image -fill 0xA55A", "image.cmd"),
    ("-image -zero", "image.cmd"), ("-image -byte -order MS", "image.cmd"), ("", "boot.cmd"),
    ("-byte", "boot.cmd"), ("-image", "boot.cmd"), ("-map m.map", "ranges.cmd"),
]
COFF_FILES = ["mixed.out", "mixed_be.out", "long.out", "many.out"]

out_dir = "."
rng = random.Random(20261222)
F_BIG_ENDIAN = 0x0200
STYP_TEXT, STYP_DATA = 0x20, 0x40


def coff(sections, flags=0x0098):
    """sections: (name, page, word address, words, section flags)"""
    header_size, opt_size, section_size = 22, 28, 48
    data_ptr = header_size + opt_size + section_size * len(sections)
    headers, datas = b"", b""
    for name, page, addr, words, sflags in sections:
        data = bytes(rng.randrange(256) for _ in range(2 * words))
        headers += struct.pack("<8sIIIIIIIIIHH", name.encode(), addr, addr, words,
                               data_ptr + len(datas), 0, 0, 0, 0, sflags, 0, page)
        datas += data
    header = struct.pack("<HHIIIHHH", 0x00C2, len(sections), 0, 0, 0, opt_size, 0, flags)
    optional = struct.pack("<HHIIIIII", 0x0108, 0, 0, 0, 0, 0x80, 0, 0)
    return header + optional + headers + datas


def write(name, content):
    mode = "wb" if isinstance(content, bytes) else "w"
    with open(f"{out_dir}/{name}", mode) as f:
        f.write(content)


COMMAND_FILES = {
    "ranges.cmd": """ROMS {
  PAGE 0:
    LOW: origin = 0x0, length = 0x800, files = { low.a low.b }
    MID: origin = 0x800, length = 0xF800, romwidth = 16, files = { mid.a }
    HIGH: origin = 0x10000, length = 0x30000, files = { high.a high.b }
  PAGE 1:
    P1: origin = 0, length = 0x10000, files = { p1.a p1.b }
}
""",
    # Used with -memwidth 32: four 8-bit files, or one 64-bit ROM packing words.
    "wide.cmd": """ROMS {
  PAGE 0:
    W: origin = 0, length = 0x40000, romwidth = 8, files = { w.0 w.1 w.2 w.3 }
  PAGE 1:
    P1: origin = 0, length = 0x10000, romwidth = 64, files = { p1.a }
}
""",
    # Used with -memwidth 8: byte addresses, one ROM word packing two bytes.
    "bytes.cmd": """ROMS {
  PAGE 0:
    B: origin = 0, length = 0x80000, romwidth = 8, files = { b.0 }
  PAGE 1:
    P1: origin = 0, length = 0x10000, romwidth = 16, files = { p1.a }
}
""",
    "image.cmd": """ROMS {
  PAGE 0:
    I0: origin = 0x30, length = 0x30000, files = { i0.a i0.b }
  PAGE 1:
    I1: origin = 0x100, length = 0x1000, romwidth = 16, files = { i1.a }
}
""",
    "boot.cmd": """-boot
-bootorg 0x8000
ROMS {
  PAGE 0:
    LOW: origin = 0, length = 0x8000, files = { low.a low.b }
    BT: origin = 0x8000, length = 0x40000, romwidth = 16, files = { boot.a }
  PAGE 1:
    P1: origin = 0, length = 0x10000, files = { p1.a p1.b }
}
""",
}


def write_inputs(folder):
    """Writes the inputs into folder, the same bytes every time."""
    global out_dir, rng
    out_dir = folder
    rng = random.Random(20261222)
    # Small and odd pieces, a 64K page crossing, a second page.
    mixed = [(".text", 0, 0x40, 1000, STYP_TEXT), (".const", 0, 0x1000, 3, STYP_DATA),
             (".data", 0, 0xFFF0, 300, STYP_DATA), (".tab", 0, 0x1FFFE, 97, STYP_DATA),
             (".p1", 1, 0x200, 777, STYP_DATA)]
    write("mixed.out", coff(mixed))
    write("mixed_be.out", coff(mixed, 0x0098 | F_BIG_ENDIAN))
    # One long section over several 64K pages, several load pieces long.
    write("long.out", coff([(".text", 0, 0x100, 150000, STYP_TEXT)]))
    # Many small sections with random gaps.
    sections, addr = [], 0x10
    for i in range(40):
        words = rng.choice([1, 2, 3, 5, 16, 31, 32, 33, 100, 1000])
        sections.append((f"s{i}", 0, addr, words, STYP_DATA))
        addr += words + rng.choice([0, 0, 1, 7, 300])
    write("many.out", coff(sections))
    for name, text in COMMAND_FILES.items():
        write(name, text)
