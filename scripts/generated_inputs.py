"""Generated runs for scripts/compare_builds.sh (--generated): make_case
writes the inputs of one run into a folder and returns its arguments. The
inputs are drawn from the caller's seeded random generator: COFF files of
every version and byte order with duplicate names, equal addresses, mixed pages, copy-flagged
.cinit tables, .bss, dummy and no-load sections, names in the string table;
command files with ROMS and SECTIONS (duplicates, boot entries, redefined
directives, syntax errors); and options of every kind."""
import os
import struct

from coff_strings import StringTable

NAMES = [".text", ".data", ".cinit", ".bss", ".const", ".switch", "bootcode", "vectors",
         "a_long_section_name", "another_long_one", "s1", "s2", ".TEXT"]
SYMBOLS = ["_c_int00", "start", "main", "a_long_symbol_name", "_boot_entry"]
FORMAT_OPTIONS = ["-i", "-m", "-m1", "-m2", "-m3", "-t", "-x", "-a", "--d", "--b", "--w"]


def pick_address(rng):
    return rng.choice([0, 0x80, 0x100, 0x100, 0x100, 0x400, 0x1000, 0x8000, 0xFFF0,
                       rng.randrange(0, 0x10000), rng.randrange(0, 0x1000000)])


def cinit_table(rng, big):
    words = []
    for _ in range(rng.randrange(0, 6)):
        count = rng.randrange(1, 6)
        words += [count, pick_address(rng) & 0xFFFF] + [rng.getrandbits(16) for _ in range(count)]
    if rng.random() < 0.9:
        words.append(0)
    return words


def make_sections(rng):
    many = rng.random() < 0.15
    count = rng.randrange(20, 300) if many else rng.randrange(0 if rng.random() < 0.03 else 1, 12)
    sections = []
    for i in range(count):
        name = rng.choice(NAMES) if rng.random() < 0.8 else f"sec{rng.randrange(0, count + 1)}"
        flags = 0
        r = rng.random()
        if r < 0.05:
            flags = 0x1
        elif r < 0.10:
            flags = 0x2
        elif r < 0.18 or name == ".cinit" and rng.random() < 0.6:
            flags = 0x10
        if name == ".cinit" and flags == 0x10:
            words = cinit_table(rng, False)
        else:
            words = [rng.getrandbits(16) for _ in range(rng.choice([1, 2, 3, 5, 8, 17, 40]))]
        if rng.random() < 0.02:
            words = [rng.getrandbits(16) for _ in range(rng.choice([8192, 8193, 20000]))]
        sections.append({
            "name": name,
            "load_addr": pick_address(rng) if rng.random() < 0.7 else 0x100 + 8 * i,
            "page": rng.choice([0, 0, 0, 1, 1, 2]),
            "flags": flags,
            "words": words,
            "no_raw": rng.random() < 0.08 or name == ".bss" and rng.random() < 0.5,
            "size_zero": rng.random() < 0.03,
        })
    return sections


def coff_bytes(rng, sections, symbols):
    version = rng.choice([0, 1, 2, 2, 2])
    swapped = rng.random() < 0.2
    big_data = rng.random() < 0.25
    e = ">" if swapped else "<"
    strings = StringTable(e)
    name_field = strings.name_field

    header_size = 20 if version == 0 else 22
    opt_size = rng.choice([28, 28, 28, 0, 12])
    sec_size = 48 if version == 2 else 40
    data_ptr = header_size + opt_size + sec_size * len(sections)
    headers = bytearray()
    data = bytearray()
    word = ">H" if big_data else "<H"
    for s in sections:
        raw = b"".join(struct.pack(word, w) for w in s["words"])
        size = 0 if s["size_zero"] else len(s["words"])
        ptr = 0 if s["no_raw"] else data_ptr + len(data)
        if not s["no_raw"]:
            data += raw
        nm = name_field(s["name"])
        if version == 2:
            headers += struct.pack(e + "8sIIIIIIIIIHH", nm, s["load_addr"], s["load_addr"], size,
                                   ptr, 0, 0, 0, 0, s["flags"], 0, s["page"])
        else:
            headers += struct.pack(e + "8sIIIIIIHHHBB", nm, s["load_addr"], s["load_addr"], size,
                                   ptr, 0, 0, 0, 0, s["flags"] & 0xFFFF, 0, s["page"] & 0xFF)
    symtab_ptr = data_ptr + len(data)
    table = bytearray()
    for name, value in symbols:
        table += struct.pack(e + "8sIhHBB", name_field(name), value, 1, 0,
                             rng.choice([2, 2, 5, 3]), 0)
    flags = (0x200 if big_data else 0) | rng.choice([0, 0, 0, 0x10, 0x20])
    version_id = {0: 0x00C0, 1: 0x00C1, 2: 0x00C2}[version]
    header = struct.pack(e + "HHIIIHHH", version_id, len(sections), 0, symtab_ptr, len(symbols),
                         opt_size, flags, 0x0098)[:header_size]
    if opt_size == 28:
        optional = struct.pack(e + "HHIIIIII", 0x108, 0, 0, 0, 0, pick_address(rng), 0, 0)
    else:
        optional = bytes(opt_size)
    body = header + optional + headers + data + table
    if symbols:
        body += strings.table()
    if rng.random() < 0.03:
        body = body[:rng.randrange(0, len(body) + 1)]
    return bytes(body)


def value(rng, v):
    text = rng.choice([f"0x{v:x}", f"{v}", f"0{v:o}" if v else "0", f"0{v:x}h"])
    return f"({text})" if rng.random() < 0.05 else text


def roms_text(rng, lines):
    lines.append("ROMS {")
    page = 0
    origin = 0
    for i in range(rng.randrange(1, 6 if rng.random() < 0.9 else 40)):
        if rng.random() < 0.2:
            page = rng.choice([page, page + 1, page + 1, 0])
            lines.append(f"  PAGE {page}:")
        name = rng.choice(["EPROM", "ROM", "R" + str(i), "A_very_long_range_name_over_31_chars"])
        if rng.random() < 0.95:
            origin = origin + rng.choice([0, 0x10, 0x100, 0x1000, 0x8000])
        else:
            origin = pick_address(rng)
        attrs = []
        if rng.random() < 0.97:
            attrs.append(f"origin = {value(rng, origin)}")
        if rng.random() < 0.85:
            length = rng.choice([0x10, 0x100, 0x1000, 0x8000, 0x10000, 0x10000, 0x100000,
                                 0 if rng.random() < 0.2 else 0x2000])
            attrs.append(f"length = {value(rng, length)}")
            origin += length
        if rng.random() < 0.2:
            attrs.append(f"romwidth = {rng.choice([8, 16, 32, 12])}")
        if rng.random() < 0.2:
            attrs.append(f"memwidth = {rng.choice([8, 16, 32])}")
        if rng.random() < 0.2:
            attrs.append(f"fill = {value(rng, rng.choice([0, 0xFFFF, 0x1234, 0x12345]))}")
        if rng.random() < 0.2:
            names = " ".join(rng.choice(["a.hex", "b.hex", "c.hex", "d.x"])
                             for _ in range(rng.randrange(1, 5)))
            attrs.append(f"files = {{ {names} }}")
        if not attrs or rng.random() < 0.03:
            attrs.append(f"o {value(rng, origin)}")
        lines.append(f"  {name}: " + (", " if rng.random() < 0.5 else " ").join(attrs))
    lines.append("}")


def sections_text(rng, lines, sections):
    lines.append("SECTIONS {")
    pool = [s["name"] for s in sections] + NAMES
    for _ in range(rng.randrange(1, 10 if rng.random() < 0.9 else 60)):
        name = rng.choice(pool)
        r = rng.random()
        if r < 0.25:
            lines.append(f"  {name}" + rng.choice(["", ","]))
        elif r < 0.45:
            lines.append(f"  {name} " + rng.choice(["boot", "= boot", ": boot", "(boot)"]))
        else:
            attrs = []
            if rng.random() < 0.7:
                attrs.append("paddr = " + (
                    "boot" if rng.random() < 0.15 else value(rng, pick_address(rng))))
            if rng.random() < 0.3:
                attrs.append(f"datawidth = {rng.choice([8, 16, 32, 12])}")
            if rng.random() < 0.02:
                attrs.append("paddr = 0x10")  # redefined
            if not attrs:
                attrs.append("paddr = 0x100")
            lines.append(f"  {name}: " + " ".join(attrs))
    lines.append("}")


def command_file(rng, sections, first):
    blocks = []  # whole directives and top-level items; inserts go between them

    def directive(write, *extra):
        lines = []
        write(rng, lines, *extra)
        blocks.append("\n".join(lines))

    if rng.random() < (0.6 if first else 0.1):
        directive(roms_text)
    if rng.random() < (0.6 if first else 0.1):
        directive(sections_text, sections)
    if rng.random() < 0.08:
        directive(sections_text, sections)  # SECTIONS redefined
    if rng.random() < 0.05:
        directive(roms_text)  # ROMS redefined
    if rng.random() < (0.2 if blocks else 1):
        blocks.insert(rng.randrange(0, len(blocks) + 1), rng.choice(FORMAT_OPTIONS + ["-image"]))
    if rng.random() < 0.1:
        blocks.insert(rng.randrange(0, len(blocks) + 1), f"-o cmd_{rng.randrange(9)}.hex")
    if rng.random() < 0.06:
        blocks.insert(rng.randrange(0, len(blocks) + 1),
                      rng.choice(["ROMS { X: origin = 0x10, }", "SECTIONS { }", "{ }", "= = ="]))
    if rng.random() < 0.05:
        blocks.append("/* comment */ ; another comment")
    return "\n".join(blocks) + "\n"


def options(rng, sections, symbols):
    args = []
    if rng.random() < 0.8:
        args.append(rng.choice(FORMAT_OPTIONS))
    for _ in range(rng.randrange(0, 5)):
        r = rng.random()
        if r < 0.1:
            args.append("-image")
        elif r < 0.15:
            args.append("-zero")
        elif r < 0.25:
            args.append("-boot")
        elif r < 0.32:
            args += ["-bootorg", rng.choice(["0x400", "0x8000", "serial", "comm", "parallel",
                                              "warm", "0"])]
        elif r < 0.36:
            args += ["-bootpage", rng.choice(["0", "1"])]
        elif r < 0.42:
            args.append("-bootstrap=" + rng.choice([s["name"] for s in sections] or ["x"]))
        elif r < 0.47:
            args += ["-e", rng.choice(SYMBOLS + ["0x100", "nosuch"])]
        elif r < 0.55:
            for _ in range(rng.randrange(1, 6)):
                args += ["-o", f"o{rng.randrange(6)}.hex"]
        elif r < 0.6:
            args += ["-romwidth", rng.choice(["8", "16", "32", "12"])]
        elif r < 0.64:
            args += ["-memwidth", rng.choice(["8", "16", "32"])]
        elif r < 0.68:
            args += ["-datawidth", rng.choice(["8", "16"])]
        elif r < 0.72:
            args += ["-fill", rng.choice(["0xFFFF", "0x12345", "7"])]
        elif r < 0.76:
            args.append("-q")
        elif r < 0.80:
            args.append("--v")
        elif r < 0.88:
            args += ["-map", "out.map"]
        elif r < 0.91:
            args.append("-warm")
        elif r < 0.94:
            args += ["-order", rng.choice(["ms", "ls"])]
        elif r < 0.96:
            args.append("-bootstrap_global")
        else:
            args += ["-olength", rng.choice(["1", "7", "0"])]
    return args


def boot_sections(rng):
    """A program for the boot loader: several boot-loaded sections sharing
    the table's address, a RAM-model .cinit among them, a .bss for its
    records, and plain sections at equal addresses around them."""
    sections = []
    for i in range(rng.randrange(2, 9)):
        name = rng.choice([".text", ".data", ".const", ".switch", "bootcode", "vectors",
                           f"sec{i}", f"sec{i}"])
        sections.append({"name": name, "load_addr": rng.choice([0x80, 0x100, 0x100, 0x400]),
                         "page": rng.choice([0, 0, 1]), "flags": 0,
                         "words": [rng.getrandbits(16) for _ in range(rng.choice([1, 3, 9]))],
                         "no_raw": False, "size_zero": False})
    cinit = {"name": ".cinit", "load_addr": 0x200, "page": 0, "flags": 0x10,
             "words": cinit_table(rng, False), "no_raw": False, "size_zero": False}
    bss = {"name": ".bss", "load_addr": rng.choice([0x800, 0x100]), "page": rng.choice([0, 1]),
           "flags": 0, "words": [0] * 4, "no_raw": rng.random() < 0.7, "size_zero": False}
    sections.insert(rng.randrange(0, len(sections) + 1), cinit)
    sections.insert(rng.randrange(0, len(sections) + 1), bss)
    return sections


def boot_case(rng, folder, sections):
    args = [rng.choice(FORMAT_OPTIONS)]
    if rng.random() < 0.7:
        args += ["-bootorg", rng.choice(["0x400", "0x100", "0x1000", "serial", "comm", "warm"])]
    if rng.random() < 0.3:
        args.append("-bootstrap=" + rng.choice([s["name"] for s in sections]))
    if rng.random() < 0.2:
        args.append("-bootstrap_global")
    if rng.random() < 0.3:
        args += ["-e", rng.choice(SYMBOLS)]
    if rng.random() < 0.3:
        args += ["-map", "out.map"]
    if rng.random() < 0.2:
        args.append("-image")
    if rng.random() < 0.5:
        args.append("-boot")
        return args + ["prog.out"]
    names = [s["name"] for s in sections]
    rng.shuffle(names)
    lines = ["ROMS { EPROM: origin = 0x0, length = 0x10000 }"] if rng.random() < 0.5 else []
    lines.append("SECTIONS {")
    for name in names:
        r = rng.random()
        if r < 0.5:
            lines.append(f"  {name} boot")
        elif r < 0.75:
            lines.append(f"  {name}: paddr = 0x{rng.choice([0x100, 0x400, 0x1000]):x}")
        elif r < 0.9:
            lines.append(f"  {name}")
    lines.append("}")
    with open(os.path.join(folder, "boot.cmd"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return args + ["boot.cmd", "prog.out"]


def make_case(rng, folder):
    if rng.random() < 0.25:
        sections = boot_sections(rng)
        symbols = [(name, pick_address(rng)) for name in SYMBOLS]
        with open(os.path.join(folder, "prog.out"), "wb") as f:
            f.write(coff_bytes(rng, sections, symbols))
        return boot_case(rng, folder, sections)
    sections = make_sections(rng)
    symbols = [(rng.choice(SYMBOLS), pick_address(rng))
               for _ in range(rng.randrange(0 if rng.random() < 0.2 else 1, 6))]
    with open(os.path.join(folder, "prog.out"), "wb") as f:
        f.write(coff_bytes(rng, sections, symbols))
    args = options(rng, sections, symbols)
    cmd_files = []
    for k in range(rng.choice([0, 1, 1, 1, 2])):
        name = f"c{k}.cmd"
        with open(os.path.join(folder, name), "w") as f:
            f.write(command_file(rng, sections, k == 0))
        cmd_files.append(name)
    words = args + cmd_files
    rng.shuffle(cmd_files)
    position = rng.randrange(0, len(args) + 1)
    # Options keep their values next to them; files go in between whole options.
    while position < len(args) and not args[position].startswith("-"):
        position += 1
    words = args[:position] + cmd_files + ["prog.out"] + args[position:]
    if rng.random() < 0.05:
        words = args + ["prog"]  # default extension
    return words
