#!/usr/bin/python3
"""Computes the checksums of output files with independent tools: srec_cat
reads each file back, Python's zlib and binascii compute the CRCs.

  checksum_referee.py sums JSON READER FILE [READER FILE ...]
      For each file (read by srec_cat with the given format option, or
      taken byte by byte with the reader "binary"), prints the line the
      program's -sums option must print for it; then one line for every
      field of the file's entry in the JSON map that disagrees.
  checksum_referee.py crc ALGORITHM LAYOUT ORIGIN ADDRESS READER FILE...
      Reads the memory words of a range back from its files and prints the
      CRC (crc16 or crc32) of the words from ORIGIN to ADDRESS - 1, each fed
      most significant byte first, and the value the files hold at ADDRESS,
      as "crc=XXXX slot=XXXX". LAYOUT tells how the files hold the words:
        w16x8   16-bit memory, two 8-bit files (low byte, high byte)
        w16     16-bit memory, one 16-bit file with byte addresses (-byte)
        w8      8-bit memory, one 8-bit file; the value MS byte first
        w8ls    the same, the value LS byte first
        w16r32  16-bit memory, one 32-bit file with byte addresses (-byte)
"""
import binascii
import json
import subprocess
import sys
import zlib


def read_back(reader, path):
    """The data bytes of a file by address."""
    if reader == "binary":
        with open(path, "rb") as f:
            return dict(enumerate(f.read()))
    dump = subprocess.run(
        ["srec_cat", path, reader, "-o", "-", "-Motorola", "-address-length=4"],
        check=True, capture_output=True, text=True).stdout
    data = {}
    for line in dump.splitlines():
        if not line.startswith("S3"):
            continue
        record = bytes.fromhex(line[2:])
        address = int.from_bytes(record[1:5], "big")
        for i, byte in enumerate(record[5:-1]):
            data[address + i] = byte
    return data


def sums(json_path, pairs):
    with open(json_path, encoding="utf-8") as f:
        document = json.load(f)
    entries = {f["name"]: f for r in document["ranges"] for f in r["files"]}
    problems = []
    for reader, path in pairs:
        data = read_back(reader, path)
        ordered = bytes(data[a] for a in sorted(data))
        name = path.rsplit("/", 1)[-1]
        want = {"data_bytes": len(ordered), "file_first": min(data), "file_last": max(data),
                "sum32": sum(ordered) % 2**32, "crc32": zlib.crc32(ordered)}
        print(f"   {name}: {want['data_bytes']} data bytes, sum {want['sum32']:08x}, "
              f"CRC-32 {want['crc32']:08x}")
        entry = entries.get(name, {})
        for field, value in want.items():
            if entry.get(field) != value:
                problems.append(f"json {name} {field}: {entry.get(field)} instead of {value}")
    for problem in problems:
        print(problem)


def memory_words(layout, files):
    """Memory words by target address, each as its bytes most significant first."""
    lanes = [read_back(reader, path) for reader, path in files]
    if layout == "w16x8":
        low, high = lanes
        return {a: bytes([high[a], low[a]]) for a in low}
    if layout in ("w16", "w16r32"):
        (lane,) = lanes
        return {a // 2: bytes([lane[a], lane[a + 1]]) for a in lane if a % 2 == 0}
    if layout in ("w8", "w8ls"):
        (lane,) = lanes
        return {a: bytes([lane[a]]) for a in lane}
    raise SystemExit(f"unknown layout {layout}")


def crc(algorithm, layout, origin, address, files):
    words = memory_words(layout, files)
    covered = b"".join(words[a] for a in range(origin, address))
    if algorithm == "crc16":
        value, size = binascii.crc_hqx(covered, 0xFFFF), 2
    else:
        value, size = zlib.crc32(covered), 4
    per_word = len(words[address])
    slot = b"".join(words[address + i] for i in range(max(1, size // per_word)))
    if layout == "w8ls":
        slot = slot[::-1]
    # A word wider than the value holds it in its low bits.
    print(f"crc={value:0{2 * size}x} slot={slot.hex()}")


def main(argv):
    if argv[1] == "sums":
        rest = argv[3:]
        sums(argv[2], list(zip(rest[0::2], rest[1::2])))
    elif argv[1] == "crc":
        rest = argv[6:]
        crc(argv[2], argv[3], int(argv[4], 0), int(argv[5], 0), list(zip(rest[0::2], rest[1::2])))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
