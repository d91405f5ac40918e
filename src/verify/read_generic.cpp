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
  return blank_separated_pairs(text, length, false, "bad word", bytes, count);
}

}  // namespace

bool read_generic(line_source& in, const chunk_sink& sink, read_failure& failure) {
  uint8_t bytes[MAX_WORDS_CHARS / 2];
  const auto each_line = [&](const char* text, size_t length) {
    const unsigned long line = in.line_number();
    if (line == 1 || line == 2)
      return line_is(text, length, line == 1 ? "ADDRESS\tDATA" : "-------\t----") ||
             fail(failure, in, "no heading");
    const char* tab = static_cast<const char*>(std::memchr(text, '\t', length));
    const size_t digits = tab ? static_cast<size_t>(tab - text) : 0;
    uint32_t address;
    if (digits < 4 || digits > 8 || !lower_value(text, static_cast<int>(digits), address))
      return fail(failure, in, "bad address");
    uint32_t count;
    if (const char* reason = parse_words(tab + 1, length - digits - 1, bytes, count))
      return fail(failure, in, reason);
    return hand_on(sink, data_chunk{address, 0, bytes, count, line}, failure, in);
  };
  if (!read_each_line(in, failure, false, each_line)) return false;
  if (in.line_number() < 2) return fail(failure, in, "no heading");
  return true;
}
