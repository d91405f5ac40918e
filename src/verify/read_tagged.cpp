// QZ-Tagged reader.
//
//   K0000COFFTOQZ           program header, opening the first line
//   9AAAA                   load address (low 16 bits)
//   BDDDD                   one 16-bit word
//   *DD                     one byte (the last of an odd-sized piece)
//   7CCCC F                 checksum: the two's complement of the sum of
//                           the character codes of the line up to the 7
//   blanks to column 72, COFFTOQZ in columns 73-80
//   :                       alone: the end of the file
// A line that carries no address tag continues at the address where the
// line before it stopped.
#include "verify/readers.h"

namespace {

constexpr size_t LINE_CHARS = 80;
constexpr size_t TAG_COLUMN = 72;
const char HEADER[] = "K0000COFFTOQZ";
const char NAME[] = "COFFTOQZ";

// One line's data: segments that each begin at an address tag or at the
// start of the line.
struct tagged_line {
  uint8_t bytes[LINE_CHARS];
  uint32_t count = 0;
  struct segment {
    uint32_t first;  // index into bytes
    bool addressed;  // begins at an address tag
    uint32_t address;
  } segments[LINE_CHARS];
  int nsegments = 0;
};

// Parses the fields of one line from pos up to and including the checksum;
// null when all is well, else the reason.
const char* parse_fields(const char* text, size_t pos, tagged_line& line) {
  line.segments[line.nsegments++] = {0, false, 0};
  unsigned sum = 0;
  for (size_t i = 0; i < pos; ++i) sum += static_cast<unsigned char>(text[i]);
  for (;;) {
    if (pos >= TAG_COLUMN) return "line has no checksum";
    const char tag = text[pos];
    const int width = tag == '*' ? 2 : 4;
    if (tag != '9' && tag != 'B' && tag != '*' && tag != '7') return "unknown tag";
    if (pos + 1 + width > TAG_COLUMN) return "field runs past column 72";
    uint32_t value;
    if (!upper_value(text + pos + 1, width, value)) return "bad hexadecimal digit";
    sum += static_cast<unsigned char>(tag);
    if (tag == '7') {
      if (((sum + value) & 0xFFFF) != 0) return "bad checksum";
      pos += 5;
      break;
    }
    for (int i = 1; i <= width; ++i) sum += static_cast<unsigned char>(text[pos + i]);
    if (tag == '9') {
      line.segments[line.nsegments++] = {line.count, true, value};
    } else if (tag == 'B') {
      line.bytes[line.count++] = static_cast<uint8_t>(value >> 8);
      line.bytes[line.count++] = static_cast<uint8_t>(value);
    } else {
      line.bytes[line.count++] = static_cast<uint8_t>(value);
    }
    pos += 1 + width;
  }
  if (pos >= TAG_COLUMN || text[pos] != 'F') return "no F after the checksum";
  for (++pos; pos < TAG_COLUMN; ++pos)
    if (text[pos] != ' ') return "unexpected text after F";
  return nullptr;
}

struct tagged_state {
  bool have_address = false;
  uint32_t address = 0;
  uint64_t offset = 0;
};

bool hand_on_line(const tagged_line& line, tagged_state& state, const chunk_sink& sink,
                  read_failure& failure, const line_source& in) {
  for (int s = 0; s < line.nsegments; ++s) {
    const auto& seg = line.segments[s];
    if (seg.addressed) {
      state.have_address = true;
      state.address = seg.address;
      state.offset = 0;
    }
    uint32_t end = s + 1 < line.nsegments ? line.segments[s + 1].first : line.count;
    uint32_t count = end - seg.first;
    if (count == 0) continue;
    if (!state.have_address) return fail(failure, in, "data before the first address tag");
    data_chunk chunk{state.address, state.offset, line.bytes + seg.first, count, in.line_number()};
    if (!hand_on(sink, chunk, failure, in)) return false;
    state.offset += count;
  }
  return true;
}

}  // namespace

bool read_tagged(line_source& in, const chunk_sink& sink, read_failure& failure) {
  tagged_state state;
  const end_record_faults faults{"line after the end of the file", "no end line"};
  const auto each_record = [&](const char* text, size_t length, bool& ended) {
    if (line_is(text, length, ":")) {
      if (in.line_number() == 1) return fail(failure, in, "no program header");
      ended = true;
      return true;
    }
    if (length != LINE_CHARS) return fail(failure, in, "line is not 80 characters long");
    if (std::memcmp(text + TAG_COLUMN, NAME, 8) != 0)
      return fail(failure, in, "no program name in columns 73-80");
    size_t pos = 0;
    if (in.line_number() == 1) {
      if (std::memcmp(text, HEADER, sizeof HEADER - 1) != 0)
        return fail(failure, in, "no program header");
      pos = sizeof HEADER - 1;
    }
    tagged_line line;
    if (const char* reason = parse_fields(text, pos, line)) return fail(failure, in, reason);
    if (!hand_on_line(line, state, sink, failure, in)) return false;
    return true;
  };
  return read_to_end_record(in, failure, faults, false, each_record);
}
