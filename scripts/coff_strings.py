"""The string table of a COFF file being written: a name of up to 8 bytes
stands in its 8-byte field, a longer one in the table, the field holding a
zero word and its offset. Shared by the input generators of
scripts/compare_builds.sh and bench/make_scaling_input.py."""
import struct


class StringTable:
    def __init__(self, endian="<"):
        self.endian = endian
        self.strings = bytearray()

    def name_field(self, name):
        raw = name.encode()
        if len(raw) <= 8:
            return raw.ljust(8, b"\0")
        offset = 4 + len(self.strings)
        self.strings.extend(raw + b"\0")
        return struct.pack(self.endian + "II", 0, offset)

    def table(self):
        """The table as it follows the symbols: its size, then the names."""
        return struct.pack(self.endian + "I", 4 + len(self.strings)) + self.strings
