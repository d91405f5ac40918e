// Reads a hex object file back through srec_cat, an independent reader
// that also checks every checksum.
#pragma once

#include <cstdint>
#include <map>
#include <string>

using byte_map = std::map<uint32_t, uint8_t>;

// reader: srec_cat's format option, e.g. "-Intel". False when srec_cat
// refuses the file; output holds what it printed.
bool read_back(const std::string& path, const char* reader, byte_map& bytes, std::string& output);

// srec_cat's binary image of the file (offset 0 at address 0, holes as
// zero bytes) written to out_path; false when srec_cat refuses the file.
bool srec_to_binary(const std::string& path, const char* reader, const std::string& out_path,
                    std::string& output);

// srec_cat's option for a format it reads, by the row of the format
// table (Intel, Motorola-S in every form, Extended Tektronix, ASCII-Hex,
// Binary), or null for a format it does not know.
const char* srec_reader_of(int format_row);
