// Tolerant readers of the formats whose lines are items separated by
// blanks, or run on from an address given earlier: ASCII-Hex, QZ-Tagged,
// Generic and DEBUG.
//
//   ASCII-Hex  STX, then items separated by blanks: $Aaaaa, (an address,
//              1 to 8 digits), $Scccc, (a checksum, not compared), DD (a
//              byte at the address where the bytes before it stopped); ETX
//              ends the data
//   QZ-Tagged  K (program header: 4 digits and an 8-character name), 9aaaa
//              (address), Bdddd (word), *dd (byte), 7cccc (checksum of the
//              line's characters up to the 7, taken as they stand or in
//              upper case) and F; what follows F is not read; ":" ends
//   Generic    the two heading lines, then an address, a tab or blanks,
//              and ROM words of digit pairs separated by blanks
//   DEBUG      *** FILE HEADER ***, ADDR:aaaaaaaa: DATA:dd.. dd.. :END:,
//              *** FILE FOOTER ***
#include <cstring>

#include "verify/tolerant.h"

namespace {

constexpr char STX = '\x02';
constexpr char ETX = '\x03';

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The bytes of the line from first on, as one chunk at the state's
// running address, which then moves past them.
bool run_on(tolerant_state& state, line_data& out, uint32_t first, uint32_t end,
            unsigned long line) {
  if (end == first) return true;
  if (out.count == line_data::MAX_CHUNKS) return false;
  out.chunks[out.count++] = {state.address, state.offset, out.bytes + first, end - first, line};
  state.offset += end - first;
  return true;
}

// A new running address: the bytes before it form their chunk.
bool new_address(tolerant_state& state, line_data& out, uint32_t& first, uint32_t end,
                 unsigned long line, uint32_t address) {
  if (!run_on(state, out, first, end, line)) return false;
  first = end;
  state.address = address;
  state.offset = 0;
  state.have_address = true;
  return true;
}

// The next item of text from pos: its start and length; false at the end.
bool next_item(const char* text, size_t length, size_t& pos, const char*& item, size_t& n) {
  while (pos < length && is_blank(text[pos])) ++pos;
  if (pos == length) return false;
  const size_t start = pos;
  while (pos < length && !is_blank(text[pos])) ++pos;
  item = text + start;
  n = pos - start;
  return true;
}

// $A or $S with 1 to 8 digits and a comma.
bool dollar_value(const char* item, size_t n, uint32_t& value) {
  return n >= 4 && n <= 11 && item[n - 1] == ',' &&
         any_value(item + 2, static_cast<int>(n - 3), value);
}

constexpr size_t QZ_HEADER = 13;  // K, 4 digits, 8-character name

// Groups of digit pairs separated by blanks, from pos to end, into bytes.
const char* read_groups(const char* text, size_t pos, size_t end, line_data& out, uint32_t& count) {
  const char* item;
  size_t n;
  while (next_item(text, end, pos, item, n)) {
    unsigned sum;
    if (n % 2 != 0 || count + n / 2 > sizeof out.bytes ||
        !any_bytes_sum(item, static_cast<uint32_t>(n / 2), out.bytes + count, sum))
      return "bad word";
    count += static_cast<uint32_t>(n / 2);
  }
  return nullptr;
}

bool same_text(const char* text, size_t length, const char* expected) {
  const size_t n = std::strlen(expected);
  return length == n && std::memcmp(text, expected, n) == 0;
}

const char DEBUG_HEADER[] = "*** FILE HEADER ***";
const char DEBUG_FOOTER[] = "*** FILE FOOTER ***";

}  // namespace

const char* read_ascii_hex_line(tolerant_state& state, const char* text, size_t length,
                                unsigned long line, line_data& out) {
  size_t pos = 0;
  if (!state.started) {
    while (pos < length && is_blank(text[pos])) ++pos;
    if (pos == length) return nullptr;
    if (text[pos] != STX) return "no STX at the start";
    state.started = true;
    ++pos;
  }
  uint32_t first = 0, count = 0;
  const char* item;
  size_t n;
  while (next_item(text, length, pos, item, n)) {
    if (state.ended) {
      uint32_t checksum;
      if ((item[0] == '$' && n > 1 && (item[1] == 'S' || item[1] == 's')) &&
          dollar_value(item, n, checksum))
        continue;
      return "text after ETX";
    }
    if (item[0] == ETX) {
      state.ended = true;
      continue;
    }
    if (item[0] == '$') {
      uint32_t value;
      if (n < 2 || !dollar_value(item, n, value)) return "bad address item";
      if (item[1] == 'A' || item[1] == 'a') {
        if (!new_address(state, out, first, count, line, value)) return "too many items";
      } else if (item[1] != 'S' && item[1] != 's') {
        return "bad address item";
      }
      continue;
    }
    // A byte, maybe with ETX right after it.
    const bool etx_after = n == 3 && item[2] == ETX;
    unsigned sum;
    if ((n != 2 && !etx_after) || !any_bytes_sum(item, 1, out.bytes + count, sum))
      return "bad byte item";
    ++count;
    if (etx_after) state.ended = true;
  }
  return run_on(state, out, first, count, line) ? nullptr : "too many items";
}

const char* ascii_hex_end(const tolerant_state& state) {
  return state.ended ? nullptr : "no ETX at the end";
}

const char* read_tagged_line(tolerant_state& state, const char* text, size_t length,
                             unsigned long line, line_data& out) {
  if (state.ended) return "line after the end of the file";
  size_t end = length;
  while (end > 0 && is_blank(text[end - 1])) --end;
  if (end == 1 && text[0] == ':') {
    state.ended = true;
    return nullptr;
  }
  // The checksum counts the characters as they stand; a file whose digits
  // were turned into lower case after it was written still sums right in
  // upper case.
  unsigned sum = 0, upper_sum = 0;
  const auto add = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      sum += c;
      upper_sum += c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c;
    }
  };
  size_t pos = 0;
  if (end > 0 && text[0] == 'K') {
    if (end < QZ_HEADER) return "bad program header";
    add(0, QZ_HEADER);
    pos = QZ_HEADER;
  }
  uint32_t first = 0, count = 0;
  for (;;) {
    if (pos >= end) return "line has no checksum";
    const char tag = text[pos];
    const int width = tag == '*' ? 2 : 4;
    if (tag != '9' && tag != 'B' && tag != 'b' && tag != '*' && tag != '7') return "unknown tag";
    if (pos + 1 + static_cast<size_t>(width) > end) return "field runs past the line";
    uint32_t value;
    if (!any_value(text + pos + 1, width, value)) return "bad hexadecimal digit";
    add(pos, pos + 1);
    if (tag == '7') {
      if (state.check_data && ((sum + value) & 0xFFFF) != 0 && ((upper_sum + value) & 0xFFFF) != 0)
        return "bad checksum";
      pos += 5;
      break;
    }
    add(pos + 1, pos + 1 + static_cast<size_t>(width));
    if (tag == '9') {
      if (!new_address(state, out, first, count, line, value)) return "too many address tags";
    } else {
      if (!state.have_address) return "data before the first address tag";
      if (width == 4) out.bytes[count++] = static_cast<uint8_t>(value >> 8);
      out.bytes[count++] = static_cast<uint8_t>(value);
    }
    pos += 1 + static_cast<size_t>(width);
  }
  if (pos >= end || (text[pos] != 'F' && text[pos] != 'f')) return "no F after the checksum";
  return run_on(state, out, first, count, line) ? nullptr : "too many address tags";
}

const char* tagged_end(const tolerant_state& state) {
  return state.ended ? nullptr : "no end line";
}

const char* read_generic_line(tolerant_state& state, const char* text, size_t length,
                              unsigned long line, line_data& out) {
  if (same_text(text, length, "ADDRESS\tDATA") || same_text(text, length, "-------\t----"))
    return nullptr;
  size_t digits = 0;
  while (digits < length && !is_blank(text[digits])) ++digits;
  uint32_t address;
  if (digits < 1 || digits > 8 || !any_value(text, static_cast<int>(digits), address))
    return "bad address";
  uint32_t count = 0;
  if (const char* fault = read_groups(text, digits, length, out, count)) return fault;
  if (count == 0) return "line without data";
  state.address = address;
  state.offset = 0;
  return run_on(state, out, 0, count, line) ? nullptr : "too many items";
}

const char* generic_end(const tolerant_state&) { return nullptr; }

const char* read_debug_line(tolerant_state& state, const char* text, size_t length,
                            unsigned long line, line_data& out) {
  if (state.ended) return "line after the footer";
  size_t end = length;
  while (end > 0 && is_blank(text[end - 1])) --end;
  if (same_text(text, end, DEBUG_HEADER)) {
    if (state.started) return "second header";
    state.started = true;
    return nullptr;
  }
  if (!state.started) return "no header";
  if (same_text(text, end, DEBUG_FOOTER)) {
    state.ended = true;
    return nullptr;
  }
  const char* colon =
      end > 5 ? static_cast<const char*>(std::memchr(text + 5, ':', end - 5)) : nullptr;
  if (end < 5 || std::memcmp(text, "ADDR:", 5) != 0 || colon == nullptr)
    return "not a DEBUG record";
  const size_t digits = static_cast<size_t>(colon - text) - 5;
  uint32_t address;
  if (digits < 1 || digits > 8 || !any_value(text + 5, static_cast<int>(digits), address))
    return "bad address";
  size_t pos = static_cast<size_t>(colon - text) + 1;
  while (pos < end && is_blank(text[pos])) ++pos;
  if (end - pos < 10 || std::memcmp(text + pos, "DATA:", 5) != 0 ||
      std::memcmp(text + end - 5, ":END:", 5) != 0)
    return "not a DEBUG record";
  uint32_t count = 0;
  if (const char* fault = read_groups(text, pos + 5, end - 5, out, count)) return fault;
  state.address = address;
  state.offset = 0;
  return run_on(state, out, 0, count, line) ? nullptr : "too many items";
}

const char* debug_end(const tolerant_state& state) { return state.ended ? nullptr : "no footer"; }
