// Generic reader.
//
//   ADDRESS<tab>DATA        heading, two lines
//   -------<tab>----
//   aaaa<tab>WWWW WWWW ...  the address of the line's first word, 4 to 8
//                           lower-case digits; ROM words of upper-case
//                           digit pairs, each followed by a blank; a
//                           word cut short by the end of a section (ROMs
//                           wider than the memory) has no blank after it
#include "verify/readers.h"

namespace {

// The words of a line take at most 99 characters.
constexpr size_t MAX_WORDS_CHARS = 99;

// The data part of a line into bytes; null when all is well, else why not.
const char* parse_words(const char* text, size_t length, uint8_t* bytes, uint32_t& count) {
  if (length == 0) return "line without data";
  if (length > MAX_WORDS_CHARS) return "line too long for its format";
  count = 0;
  size_t pos = 0;
  while (pos < length) {
    size_t end = pos;
    while (end < length && text[end] != ' ') ++end;
    size_t digits = end - pos;
    if (digits == 0 || digits % 2 != 0) return "bad word";
    if (!upper_bytes(text + pos, static_cast<uint32_t>(digits / 2), bytes + count))
      return "bad hexadecimal digit";
    count += static_cast<uint32_t>(digits / 2);
    pos = end + 1;
  }
  return nullptr;
}

}  // namespace

bool read_generic(line_source& in, const chunk_sink& sink, read_failure& failure) {
  uint8_t bytes[MAX_WORDS_CHARS / 2];
  const char* text;
  size_t length;
  int got;
  while ((got = next_line(in, text, length, failure)) == LINE_READ) {
    const unsigned long line = in.line_number();
    if (line == 1 || line == 2) {
      if (!line_is(text, length, line == 1 ? "ADDRESS\tDATA" : "-------\t----"))
        return fail(failure, in, "no heading");
      continue;
    }
    const char* tab = static_cast<const char*>(std::memchr(text, '\t', length));
    const size_t digits = tab ? static_cast<size_t>(tab - text) : 0;
    uint32_t address;
    if (digits < 4 || digits > 8 || !lower_value(text, static_cast<int>(digits), address))
      return fail(failure, in, "bad address");
    uint32_t count;
    if (const char* reason = parse_words(tab + 1, length - digits - 1, bytes, count))
      return fail(failure, in, reason);
    data_chunk chunk{address, 0, bytes, count, line};
    if (!hand_on(sink, chunk, failure, in)) return false;
  }
  if (got == LINE_FAILED) return false;
  if (in.line_number() < 2) return fail(failure, in, "no heading");
  return true;
}
