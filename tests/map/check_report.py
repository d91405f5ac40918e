#!/usr/bin/python3
"""Checks a JSON map or a memory picture with independent tools.

  check_report.py json SCHEMA DOCUMENT
      The schema is a valid JSON Schema (2020-12) and the document is valid
      against it; each range's contents lie inside the range in ascending
      order without overlaps, and its word counts add up to its length.
  check_report.py svg PICTURE
      The picture is well-formed XML, an SVG 1.1 root without scripts or
      event attributes, and rsvg-convert draws it without a word on its
      standard error.
  check_report.py agree MAP DOCUMENT
      The text map and the JSON map of one run tell the same: the boot-loader
      parameters, and for every range its addresses, page, widths, name and
      output files and every line of its contents (first and last address,
      what it holds, the section's name and data width, the boot table's
      entries, the incomplete marks, the fill value, the CRC words).

Prints what is wrong and exits 1; prints nothing and exits 0 when all holds.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import jsonschema

SVG = "{http://www.w3.org/2000/svg}"


def check_ranges(document):
    problems = []
    for range_ in document["ranges"]:
        name = range_["name"]
        if range_["length"] != range_["end"] - range_["origin"] + 1:
            problems.append(f"{name}: length does not match origin and end")
        words = range_["words"]
        if words["data"] + words["fill"] + words["free"] != range_["length"]:
            problems.append(f"{name}: words do not add up to the length")
        next_free = range_["origin"]
        for stretch in range_["contents"]:
            if stretch["first"] < next_free or stretch["last"] < stretch["first"]:
                problems.append(f"{name}: stretch {stretch} out of order")
            if stretch["last"] > range_["end"]:
                problems.append(f"{name}: stretch {stretch} past the range's end")
            next_free = stretch["last"] + 1
    return problems


def check_json(schema_path, document_path):
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    with open(document_path, "rb") as f:
        document = json.loads(f.read().decode("utf-8"))
    validator = jsonschema.Draft202012Validator(schema)
    problems = [f"{list(e.absolute_path)}: {e.message}" for e in validator.iter_errors(document)]
    if not problems:
        problems = check_ranges(document)
    return problems


def check_svg(picture_path):
    problems = []
    root = ET.parse(picture_path).getroot()
    if root.tag != SVG + "svg" or root.get("version") != "1.1":
        problems.append("root is not an SVG 1.1 element")
    for element in root.iter():
        if element.tag == SVG + "script":
            problems.append("holds a script")
        for attribute in element.attrib:
            if attribute.startswith("on"):
                problems.append(f"holds an event attribute {attribute}")
    with tempfile.TemporaryDirectory() as folder:
        image = os.path.join(folder, "picture.png")
        drawn = subprocess.run(["rsvg-convert", "-f", "png", "-o", image, picture_path],
                               capture_output=True, text=True)
        if drawn.returncode != 0 or drawn.stderr:
            problems.append(f"rsvg-convert: status {drawn.returncode}: {drawn.stderr.strip()}")
        elif os.path.getsize(image) == 0:
            problems.append("rsvg-convert drew an empty image")
    return problems


RANGE_TITLE = re.compile(r"^([0-9a-f]{8})\.\.([0-9a-f]{8})  Page=(-?\d+)  Memory Width=(\d+)"
                         r"  ROM Width=(\d+)(?:  \"(.*)\")?$")
FILE_LINE = re.compile(r"^(?:   OUTPUT FILES: | {17})(.*) \[b(\d+)\.\.b(\d+)\]$")
STRETCH_LINE = re.compile(r"^(?:   CONTENTS: | {13})([0-9a-f]{8})\.\.([0-9a-f]{8})   (.*)$")
ENTRY_LINE = re.compile(r"^ {14} *(.+) : (?:\(continued\)|dest=([0-9a-f]{8})  size=([0-9a-f]{8})"
                        r"  width=([0-9a-f]{8}))$")
SECTION_TEXT = re.compile(r"^(.*) Data Width=(\d+)   ( \(INCOMPLETE\))?$")
TABLE_TEXT = re.compile(r"^BOOT TABLE( \(INCOMPLETE\))?$")
FILL_TEXT = re.compile(r"^FILL = ([0-9a-f]{8})$")
CRC_TEXT = re.compile(r"^CRC-(16|32) = ([0-9a-f]{4}|[0-9a-f]{8})$")


HIDDEN = {0x61C, 0x200E, 0x200F, *range(0x202A, 0x202F), *range(0x2066, 0x206A)}


def shown_name(name):
    """A name as the text map shows it: controls (C0, DEL, C1) and the
    bidirectional and mark controls as \\xNN, one per UTF-8 byte."""
    def shown(c):
        point = ord(c)
        if point < 0x20 or 0x7F <= point <= 0x9F or point in HIDDEN:
            return "".join(f"\\x{b:02x}" for b in c.encode("utf-8"))
        return c
    return "".join(shown(c) for c in name)


def parse_map(text):
    """The text map's boot parameters and range blocks, as plain records."""
    boot = {}
    ranges = []
    for line in text.split("\n"):
        if m := re.match(r"^   Table Address: 0x([0-9a-f]+), PAGE (-?\d+)$", line):
            boot["origin"], boot["page"] = int(m[1], 16), int(m[2])
        elif m := re.match(r"^   Entry Point  : 0x([0-9a-f]+)(?:  \((.*)\))?$", line):
            boot["entry"], boot["entry_name"] = int(m[1], 16), m[2]
        elif m := RANGE_TITLE.match(line):
            ranges.append({"origin": int(m[1], 16), "end": int(m[2], 16), "page": int(m[3]),
                           "memory_width_bits": int(m[4]), "rom_width_bits": int(m[5]),
                           "name": m[6] if m[6] is not None else "*DEFAULT*",
                           "files": [], "contents": []})
        elif ranges and (m := FILE_LINE.match(line)):
            ranges[-1]["files"].append((m[1], int(m[2]), int(m[3])))
        elif ranges and (m := STRETCH_LINE.match(line)):
            ranges[-1]["contents"].append({"first": int(m[1], 16), "last": int(m[2], 16),
                                           "text": m[3], "entries": []})
        elif ranges and ranges[-1]["contents"] and (m := ENTRY_LINE.match(line)):
            entry = (m[1], None) if m[2] is None else (m[1], (int(m[2], 16), int(m[3], 16),
                                                              int(m[4], 16)))
            ranges[-1]["contents"][-1]["entries"].append(entry)
    return boot, ranges


def stretch_problems(where, line, stretch, fill):
    """What differs between one contents line of the text map and its JSON stretch."""
    problems = []
    if (line["first"], line["last"]) != (stretch["first"], stretch["last"]):
        problems.append(f"{where}: map {line['first']:x}..{line['last']:x}, "
                        f"JSON {stretch['first']:x}..{stretch['last']:x}")
    kind = stretch["kind"]
    text = line["text"]
    if m := SECTION_TEXT.match(text):
        if kind != "section" or m[1] != shown_name(stretch["name"]):
            problems.append(f"{where}: map {text!r}, JSON {kind} {stretch.get('name')!r}")
        elif int(m[2]) * 8 != stretch["data_width_bits"] or bool(m[3]) != stretch["incomplete"]:
            problems.append(f"{where}: map {text!r}, JSON {stretch}")
    elif m := TABLE_TEXT.match(text):
        if kind not in ("boot_table", "warm_table") or bool(m[1]) != stretch["incomplete"]:
            problems.append(f"{where}: map {text!r}, JSON {stretch}")
        blocks = [(shown_name(b["name"]), None if b["continued"] else
                   (b["coff_address"], b["coff_size"], b["data_width_bits"] // 8))
                  for b in stretch.get("blocks", [])]
        if line["entries"] != blocks:
            at = next((i for i, pair in enumerate(zip(line["entries"], blocks))
                       if pair[0] != pair[1]), min(len(line["entries"]), len(blocks)))
            problems.append(f"{where}: {len(line['entries'])} map entries, {len(blocks)} JSON "
                            f"blocks, first difference at entry {at + 1}: "
                            f"{line['entries'][at:at + 1]} against {blocks[at:at + 1]}")
    elif m := FILL_TEXT.match(text):
        if kind != "fill" or int(m[1], 16) != fill:
            problems.append(f"{where}: map {text!r}, JSON {stretch}")
    elif m := CRC_TEXT.match(text):
        if (kind != "crc" or not stretch["algorithm"].startswith(f"CRC-{m[1]}/")
                or int(m[2], 16) != stretch["value"] or len(m[2]) != int(m[1]) // 4):
            problems.append(f"{where}: map {text!r}, JSON {stretch}")
    else:
        problems.append(f"{where}: map line {text!r} not understood")
    return problems


def range_problems(mapped, described):
    name = described["name"]
    problems = []
    for key in ("origin", "end", "page", "memory_width_bits", "rom_width_bits", "name"):
        if mapped[key] != described[key]:
            problems.append(f"{name}: {key} is {mapped[key]!r} in the map, "
                            f"{described[key]!r} in the JSON")
    files = [(f["name"], f["first_bit"], f["last_bit"]) for f in described["files"]]
    if mapped["files"] != files:
        problems.append(f"{name}: files {mapped['files']} in the map, {files} in the JSON")
    lines, stretches = mapped["contents"], described["contents"]
    if len(lines) != len(stretches):
        problems.append(f"{name}: {len(lines)} contents lines in the map, "
                        f"{len(stretches)} stretches in the JSON")
    for i, (line, stretch) in enumerate(zip(lines, stretches)):
        problems += stretch_problems(f"{name} line {i + 1}", line, stretch, described["fill"])
    return problems


def check_agreement(map_path, document_path):
    with open(map_path, encoding="utf-8", errors="surrogateescape") as f:
        boot, ranges = parse_map(f.read())
    with open(document_path, "rb") as f:
        document = json.loads(f.read().decode("utf-8"))
    problems = []
    table = document["boot_table"]
    if boot:
        if table is None:
            problems.append("the map has boot-loader parameters, the JSON no boot table")
        else:
            for key, value in boot.items():
                if table[key] != value:
                    problems.append(f"boot table {key}: {value!r} in the map, "
                                    f"{table[key]!r} in the JSON")
    if len(ranges) != len(document["ranges"]):
        problems.append(f"{len(ranges)} ranges in the map, {len(document['ranges'])} in the JSON")
    for mapped, described in zip(ranges, document["ranges"]):
        problems += range_problems(mapped, described)
    return problems


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "json":
        problems = check_json(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "svg":
        problems = check_svg(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "agree":
        problems = check_agreement(sys.argv[2], sys.argv[3])
    else:
        print(__doc__)
        return 2
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
