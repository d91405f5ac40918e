// Random cases for the image oracle: each drawn from its seed and index
// alone, so that a failing case can be made again. The draws fit the
// parts to one another (sections land in, across, between and beyond the
// ranges; widths are legal; boot tables and .cinit only where the program
// gives them a meaning) and otherwise go everywhere the options go.
#include <algorithm>
#include <random>
#include <set>

#include "support/oracle.h"

namespace oracle {
namespace {

class draw {
 public:
  draw(uint64_t seed, uint64_t index) {
    std::seed_seq seq{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32),
                      static_cast<uint32_t>(index), static_cast<uint32_t>(index >> 32), 0x0A11Cu};
    rng_.seed(seq);
  }
  // 0 .. n-1
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  bool chance(int percent) { return below(100) < static_cast<uint32_t>(percent); }
  template <class T>
  T pick(std::initializer_list<T> values) {
    return *(values.begin() + below(static_cast<uint32_t>(values.size())));
  }
  // A 16-bit value whose two bytes differ.
  uint16_t two_bytes() {
    for (;;) {
      const uint16_t v = static_cast<uint16_t>(rng_());
      if ((v >> 8) != (v & 0xFF)) return v;
    }
  }

 private:
  std::mt19937_64 rng_;
};

// Words counting up from first, by a step that changes both bytes.
std::vector<uint8_t> ramp_bytes(uint32_t words, uint16_t first, bool big_endian) {
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < words; ++i) {
    const uint16_t w = static_cast<uint16_t>(first + i * 0x0103);
    const uint8_t lo = static_cast<uint8_t>(w), hi = static_cast<uint8_t>(w >> 8);
    bytes.push_back(big_endian ? hi : lo);
    bytes.push_back(big_endian ? lo : hi);
  }
  return bytes;
}

// prefix, the number, suffix.
std::string named(const char* prefix, uint32_t n, const std::string& suffix) {
  std::string name = prefix;
  name += std::to_string(n);
  name += suffix;
  return name;
}

void push_word(std::vector<uint8_t>& bytes, uint16_t w, bool big_endian) {
  const uint8_t lo = static_cast<uint8_t>(w), hi = static_cast<uint8_t>(w >> 8);
  bytes.push_back(big_endian ? hi : lo);
  bytes.push_back(big_endian ? lo : hi);
}

// The COFF address from which the program computes the output address
// target for data of width dw in memory of width mw (both in bytes).
uint32_t load_address_for(uint32_t target, uint32_t dw, uint32_t mw) {
  return dw >= mw ? target / (dw / mw) : target * (mw / dw);
}

struct placement_target {
  int32_t page;
  uint32_t address;
};

// Where a section goes: inside a range, across its end, into a gap,
// before the first or after the last range, onto the one before it.
placement_target target_for(draw& d, const image_case& c, const std::vector<placement_target>& done,
                            uint32_t grain) {
  const range& r = c.ranges[d.below(static_cast<uint32_t>(c.ranges.size()))];
  const uint32_t end = r.origin + r.length;
  uint32_t address;
  switch (d.below(10)) {
    case 0:  // across the range's end
      address = end - std::min<uint32_t>(r.length, grain * (1 + d.below(24 / grain)));
      break;
    case 1:  // just after the range: a gap or the next range
      address = end + grain * d.below(32 / grain);
      break;
    case 2:  // before the range
      address = r.origin >= 0x40 ? r.origin - grain * (1 + d.below(48 / grain)) : r.origin;
      break;
    case 3:  // onto an earlier section
      if (!done.empty()) {
        const placement_target& t = done[d.below(static_cast<uint32_t>(done.size()))];
        return {t.page, t.address + grain * d.below(24 / grain)};
      }
      [[fallthrough]];
    default:
      address = r.origin + grain * d.below(std::max<uint32_t>(1, r.length / grain));
  }
  address -= address % grain;
  return {r.page, address};
}

void draw_ranges(draw& d, image_case& c, uint32_t mw_bits, uint32_t rw_bits, uint32_t grain) {
  const uint32_t base =
      d.pick<uint32_t>({0x0, 0x100, 0x800, 0x1000, 0xFF80, 0x12340, 0xFFFF00, 0x1FFFF40});
  const uint32_t count = 1 + d.below(3);
  const bool second_page = count > 1 && d.chance(30);
  uint32_t cursor = base;
  for (uint32_t i = 0; i < count; ++i) {
    range r;
    r.name = named("R", i, "");
    r.page = second_page && i == count - 1 ? 1 : 0;
    if (r.page == 1 && i > 0 && c.ranges.back().page == 0) cursor = base + grain * d.below(16);
    r.origin = cursor + (i == 0 ? 0 : grain * d.pick<uint32_t>({0, 0, 1, 3, 8}));
    r.length = grain * (32 / grain + d.below(160 / grain));
    if (d.chance(50)) r.memwidth = static_cast<int>(mw_bits);
    r.romwidth = static_cast<int>(rw_bits);
    if (d.chance(25)) r.fill = d.two_bytes();
    const uint32_t nfiles = mw_bits > rw_bits ? mw_bits / rw_bits : 1;
    if (d.chance(70))
      for (uint32_t j = 0; j < nfiles; ++j)
        r.files.push_back(named("r", i, std::string(1, static_cast<char>('a' + j)) + ".hex"));
    cursor = r.origin + r.length;
    c.ranges.push_back(r);
  }
}

// A RAM-model .cinit whose records initialize parts of a .bss placed at
// target; records may run past its end or lie in gaps.
// Record addresses are 16-bit words: false when the .bss would lie above.
bool draw_cinit(draw& d, image_case& c, const placement_target& target, uint32_t dw, uint32_t mw) {
  section bss{
      ".bss", load_address_for(target.address, dw, mw), static_cast<uint16_t>(target.page), {}, 0,
      64};
  if (bss.load_addr > 0xFF00) return false;
  section cinit{".cinit", 0x7000, 0, {}, COPY_FLAG, 0};
  const uint32_t records = 1 + d.below(3);
  uint32_t offset = 0;
  for (uint32_t i = 0; i < records; ++i) {
    const uint16_t count = static_cast<uint16_t>(1 + d.below(8));
    offset += 2 * d.below(6);
    push_word(cinit.bytes, count, c.big_endian);
    push_word(cinit.bytes, static_cast<uint16_t>(bss.load_addr + offset), c.big_endian);
    std::vector<uint8_t> data = ramp_bytes(count, d.two_bytes(), c.big_endian);
    cinit.bytes.insert(cinit.bytes.end(), data.begin(), data.end());
    offset += count;
  }
  push_word(cinit.bytes, 0, c.big_endian);
  c.sections.push_back(bss);
  c.sections.push_back(cinit);
  return true;
}

// A CRC slot in one range under -image: mostly in the range's last words,
// sometimes anywhere in it, where a section or the boot table may lie
// (which refuses the run).
void add_crc(draw& d, image_case& c) {
  range& r = c.ranges[d.below(static_cast<uint32_t>(c.ranges.size()))];
  const uint32_t least = c.format == ROW_TAGGED ? 2 : 1;
  const uint32_t given = r.memwidth ? r.memwidth : c.memwidth ? c.memwidth : 16;
  const uint32_t mw = std::max(least, given / 8);
  r.crc = d.chance(50) ? 16 : 32;
  const uint32_t value_bytes = r.crc / 8;
  const uint32_t per_word = mw > 2 ? mw / 2 : 1;
  const uint32_t units = mw == 1 ? value_bytes : mw == 2 ? value_bytes / 2 : per_word;
  const uint32_t slots = (r.length - units) / per_word + 1;
  const uint32_t slot = d.chance(70) ? slots - 1 : d.below(slots);
  r.crc_addr = r.origin + slot * per_word;
}

// The Binary format, line ends and record lengths, drawn after all the
// rest: a format of its own does not change what any other draw means.
void draw_record_shape(draw& d, image_case& c) {
  if (c.format != ROW_TAGGED && d.chance(10)) c.format = ROW_BINARY;
  c.crlf = d.chance(c.format == ROW_BINARY ? 10 : 25);
  // Values inside and outside every format's limits.
  if (d.chance(30))
    c.reclen = d.pick<int>({1, 2, 3, 5, 8, 16, 17, 33, 64, 120, 121, 250, 251, 252, 255, 256});
}

}  // namespace

image_case random_case(uint64_t seed, uint64_t index) {
  draw d(seed, index);
  image_case c;
  c.title = "seed " + std::to_string(seed) + " case " + std::to_string(index);
  // Binary is drawn last (draw_record_shape).
  c.format = static_cast<int>(d.below(ROW_BINARY));
  c.big_endian = d.chance(30);
  c.boot_flags = d.pick<uint16_t>({0x0, 0x10, 0x20, 0x10});
  c.entry = d.two_bytes();

  const bool tagged = c.format == ROW_TAGGED;
  const uint32_t mw_bits =
      tagged ? d.pick<uint32_t>({16, 32, 64}) : d.pick<uint32_t>({8, 16, 32, 64});
  const uint32_t rw_bits =
      tagged ? d.pick<uint32_t>({16, 32, 64}) : d.pick<uint32_t>({8, 16, 32, 64});
  const uint32_t mw = mw_bits / 8;
  const bool wide = mw > 2;
  c.memwidth = static_cast<int>(mw_bits);
  // The boot table's words and .cinit records need memory of at most 16 bits.
  const bool boot = !wide && d.chance(22);
  const bool warm = !wide && !boot && d.chance(6);
  c.image = d.chance(35);
  c.zero = c.image && d.chance(50);
  c.byte = d.chance(30);
  if (d.chance(60)) c.fill = d.two_bytes();
  c.order = static_cast<int>(d.below(3));
  if (d.chance(20)) c.datawidth = d.pick<int>({8, 16, 32});
  const uint32_t default_dw = c.datawidth ? static_cast<uint32_t>(c.datawidth) / 8 : 2;
  // Record addresses of a .cinit are scaled alike by every rule only for
  // widths up to 16 bits.
  const bool cinit = !wide && default_dw <= 2 && d.chance(16);

  // Addresses and lengths in memory wider than 16 bits are multiples of 4,
  // so that memory words begin on their own boundaries (some cases move a
  // section off them on purpose); in narrower memory they fall anywhere,
  // often enough, to make gaps, overlaps and range ends of every parity.
  const uint32_t grain = wide ? 4 : d.pick<uint32_t>({1, 1, 2, 4});
  draw_ranges(d, c, mw_bits, rw_bits, grain);
  c.sections_directive = !d.chance(15);
  if (!c.sections_directive && boot) c.boot_all = true;

  std::vector<placement_target> done;
  const uint32_t nsections = 1 + d.below(4);
  for (uint32_t i = 0; i < nsections; ++i) {
    section_choice s;
    s.name = named(".s", i, "");
    if (c.sections_directive && d.chance(35)) s.datawidth = d.pick<int>({8, 16, 16, 32});
    uint32_t dw = s.datawidth ? static_cast<uint32_t>(s.datawidth) / 8 : default_dw;
    if (boot && dw > 2) s.datawidth = 16, dw = 2;
    placement_target t = target_for(d, c, done, grain);
    if (d.chance(3)) t.page = 2;                              // a page no range is on
    if (d.chance(8)) t.address += wide ? 1 + d.below(3) : 1;  // off a word or a datum
    if (c.sections_directive && boot && (i == 0 || d.chance(40))) s.boot = true;
    const bool given = c.sections_directive && !s.boot && d.chance(70);
    if (given) s.paddr = t.address;
    // Without a given address the program computes it from the COFF
    // address: choose that so as to land on the target.
    uint32_t load_addr = given ? 0x4000 + 0x100 * i : load_address_for(t.address, dw, mw);
    if (!c.sections_directive) s.datawidth = 0;
    // A few sections come in two pieces of the loader's buffer (widths of
    // at most 16 bits, where every rule maps the second piece alike).
    uint32_t words = wide ? 8 * (1 + d.below(10)) : 1 + d.below(80);
    if (!wide && dw <= 2 && d.chance(3)) words = 8192 + d.below(300);
    section sec{s.name,
                load_addr,
                static_cast<uint16_t>(t.page),
                ramp_bytes(words, d.two_bytes(), c.big_endian),
                0,
                0};
    c.sections.push_back(sec);
    c.choices.push_back(s);
    if (!s.boot) done.push_back(t);
  }
  // Ranges of widths of their own: any ROM width; in memory of up to 16
  // bits, where every section has its address given and 16-bit data, a
  // range alone on its page any memory width too (data running on from a
  // range into one of another memory width would split memory words).
  bool own_widths = false, own_memory = false;
  if (c.ranges.size() > 1 && d.chance(30)) {
    own_widths = true;
    bool all_given = c.sections_directive && !boot && !warm && !cinit && !wide && !c.datawidth;
    for (const section_choice& s : c.choices) all_given = all_given && s.paddr && s.datawidth != 8;
    for (size_t i = 1; i < c.ranges.size(); ++i) {
      range& r = c.ranges[i];
      r.romwidth = static_cast<int>(tagged ? d.pick<uint32_t>({16, 32, 64})
                                           : d.pick<uint32_t>({8, 16, 32, 64}));
      const bool alone = r.page != c.ranges[i - 1].page &&
                         (i + 1 == c.ranges.size() || c.ranges[i + 1].page != r.page);
      if (all_given && alone) {
        r.memwidth = tagged ? 16 : d.pick<int>({8, 16});
        own_memory = true;
      }
      const uint32_t memory =
          std::max<uint32_t>(tagged ? 16 : 8, r.memwidth ? r.memwidth : mw_bits);
      const uint32_t rom = std::max<uint32_t>(tagged ? 16 : 8, r.romwidth);
      const uint32_t nfiles = memory > rom ? memory / rom : 1;
      if (!r.files.empty()) {
        r.files.clear();
        for (uint32_t j = 0; j < nfiles; ++j)
          r.files.push_back(named("r", static_cast<uint32_t>(i),
                                  std::string(1, static_cast<char>('a' + j)) + ".hex"));
      }
    }
  }
  if (cinit) {
    const placement_target t = target_for(d, c, done, grain);
    if (draw_cinit(d, c, t, default_dw, mw))
      c.choices.push_back({".cinit", std::nullopt, boot && d.chance(50), 0});
  }
  // The program sorts the sections itself.
  for (size_t i = c.choices.size(); i > 1; --i)
    std::swap(c.choices[i - 1], c.choices[d.below(static_cast<uint32_t>(i))]);

  if (boot || warm) {
    const range& r = c.ranges[d.below(static_cast<uint32_t>(c.ranges.size()))];
    c.bootpage = r.page;
    if (r.page != 0 || d.chance(50)) c.bootorg = r.origin + 2 * d.below(r.length / 4);
    c.mode = static_cast<int>(d.below(4));
    if (d.chance(30)) c.entry_option = d.two_bytes();
    c.warm = warm;
    if (warm) c.mode = MODE_NONE;
    for (auto& r : c.registers)
      if (d.chance(15)) r = d.two_bytes();
  }
  if (c.image && !cinit && !own_memory && d.chance(30)) add_crc(d, c);
  draw_record_shape(d, c);
  if (boot && c.sections_directive && d.chance(20)) {
    std::vector<std::string> boot_names;
    for (const section_choice& s : c.choices)
      if (s.boot && s.name != ".cinit") boot_names.push_back(s.name);
    if (boot_names.size() >= 2) {
      c.bootstrap = boot_names[d.below(static_cast<uint32_t>(boot_names.size()))];
      c.bootstrap_global = d.chance(50);
    }
  }
  // The ROM width as an option instead of in the ranges; no ROMS directive
  // at all, and the two ranges of the whole address space.
  if (!own_widths && d.chance(30) && (!tagged || rw_bits == 16)) {
    c.romwidth = static_cast<int>(rw_bits);
    for (range& r : c.ranges) r.romwidth = 0;
  }
  // (Not for a binary file, which would hold the whole space up to its data.)
  if (!c.image && c.format != ROW_BINARY && d.chance(10)) {
    c.ranges.clear();
    if (!tagged || rw_bits == 16) c.romwidth = static_cast<int>(rw_bits);
  }
  // Names from -o for the files that no range names, some left over.
  if (d.chance(20)) {
    const uint32_t count = d.below(6);
    for (uint32_t i = 0; i < count; ++i) c.output_names.push_back(named("o", i, ".hex"));
  }
  if (c.format == ROW_GENERIC && d.chance(50)) c.olength = static_cast<int>(1 + d.below(40));
  return c;
}

std::vector<std::string> features_of(const image_case& c, const case_facts& facts) {
  static const char* formats[ROW_COUNT] = {
      "DEBUG",       "Intel",       "Motorola-S", "Motorola-S1",
      "Motorola-S2", "Motorola-S3", "QZ-Tagged",  "Extended Tektronix",
      "ASCII-Hex",   "Generic",     "Binary"};
  std::vector<std::string> out = {std::string("format ") + formats[c.format]};
  std::set<std::string> pairs;
  const int least = c.format == ROW_TAGGED ? 16 : 8;
  std::vector<range> ranges = c.ranges;
  if (ranges.empty()) ranges.resize(1);
  for (const range& r : ranges) {
    const int mw = std::max(least, r.memwidth ? r.memwidth : c.memwidth ? c.memwidth : 16);
    const int rw = std::max(least, r.romwidth ? r.romwidth : c.romwidth ? c.romwidth : 8);
    pairs.insert("memory " + std::to_string(mw) + " ROM " + std::to_string(rw));
  }
  out.insert(out.end(), pairs.begin(), pairs.end());
  if (c.image) out.push_back("-image");
  if (c.zero) out.push_back("-zero");
  if (c.byte) out.push_back("-byte");
  if (c.crlf) out.push_back("-crlf");
  if (facts.reclen) out.push_back("-reclen");
  if (facts.boot_table) out.push_back("boot table");
  if (facts.warm_table) out.push_back("warm-boot table");
  if (facts.cinit) out.push_back(".cinit");
  if (facts.dropped) out.push_back("dropped data");
  if (facts.truncated) out.push_back("truncated addresses");
  if (facts.several_ranges) out.push_back("several ranges");
  if (c.ranges.empty()) out.push_back("no ROMS directive");
  if (facts.several_pieces) out.push_back("section in two pieces");
  if (facts.crc) out.push_back(facts.crc_refused ? "CRC refused" : "CRC");
  return out;
}

}  // namespace oracle
