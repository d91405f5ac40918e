// The image oracle: the target memory of a case worked out word by word,
// then split over the files as the ROMs hold it. It is the reference, not
// a second engine: every step is the plainest one that gives the result,
// whatever it costs.
//
// Where the README documents a rule of its own, the oracle follows it:
//   - Output addresses under -byte: a memory word carries its word address
//     times the bytes of it that one file holds, whatever came before it
//     (README "-image, -fill, -zero, -byte"; "Behaviour worth knowing").
//   - A ROM wider than the memory holds consecutive memory words, the lower
//     address first, each keeping its own address (README "Byte order and
//     ROM lanes").
//   - In 8-bit memory under -image successive addresses of a gap take the
//     two fill bytes in turn, the first address of the gap the first byte,
//     whatever the ROM width (README "-image, -fill, -zero, -byte").
//   - Fill words and the control words of a boot table (header, block
//     headers, terminating zero) are 16-bit values in the chosen byte
//     order, whatever the data width of the sections around them (README
//     "Behaviour worth knowing").
//   - Motorola-S3 records carry the full 32-bit address; S2 keeps 24 bits,
//     S1 and QZ-Tagged 16 (README "Behaviour worth knowing").
//   - The boot table's default address is the origin of the first range on
//     the table's page, and its memory width that of the range holding the
//     table address on that page (README "Boot-loader tables").
//   - The table's entry point is -e, else the COFF file's own entry point,
//     also in a COFF file without symbols (README "Boot-loader tables").
//   - The warm-boot table always stands on the boot-table page (README
//     "Behaviour worth knowing").
//   - The bootstrap block is followed by its own terminating zero, one
//     only, also when a section between it and the next block closed the
//     table (README "Boot-loader tables").
//   - Boot-loaded .cinit records become blocks of the table at the
//     .cinit's place in the output order, while the table is still open
//     (README "Autoinitialization (.cinit)").
//   - In memory wider than 16 bits a section whose output address falls
//     inside a memory word is not converted (README "Behaviour worth
//     knowing").
//   - A CRC covers the memory words from its range's origin to the word
//     before its address, each as the target reads it, most significant
//     byte first; its value stands at the address like a boot-table control
//     word (16-bit memory: one or two words, the high one first; 8-bit
//     memory: its bytes in the chosen order; wider memory: the low bits of
//     one word). A section or boot-table word aimed at the CRC's words
//     refuses the run, nothing written (README "A CRC in the last words of
//     each bank").
// A piece that does not fill its last memory word is made whole with zero
// bytes, the program's fixed choice.
#include "support/oracle.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "support/srec_reader.h"
#include "verify/verify.h"

extern char** environ;

namespace oracle {
namespace {

// Address units of one memory word: 16-bit words, bytes in 8-bit memory.
uint32_t per_word(uint32_t memwidth) { return memwidth <= 2 ? 1 : memwidth / 2; }
uint32_t bytes_for(uint32_t units, uint32_t memwidth) { return memwidth == 1 ? units : 2 * units; }
uint32_t units_for(uint32_t bytes, uint32_t memwidth) { return memwidth == 1 ? bytes : bytes / 2; }

// The most data bytes -reclen may give a record of the format; 0 where it
// shapes nothing (README "Options").
uint32_t most_reclen_of(int format) {
  switch (format) {
    case ROW_INTEL:
    case ROW_ASCII_HEX:
      return 255;
    case ROW_S1:
      return 252;
    case ROW_MOTOROLA:
    case ROW_S2:
      return 251;
    case ROW_S3:
      return 250;
    case ROW_TEKTRONIX:
      return 120;
    default:
      return 0;
  }
}

int address_bits_of(int format) {
  switch (format) {
    case ROW_S1:
    case ROW_TAGGED:
      return 16;
    case ROW_MOTOROLA:
    case ROW_S2:
      return 24;
    default:
      return 32;
  }
}

char letter_of(int format) {
  static const char letters[ROW_COUNT] = {'d', 'i', 'm', 'm', 'm', 'm', 't', 'x', 'a', 's', 'b'};
  return letters[format];
}

// A memory range as the run completes it, and what the data pass left in
// it: every memory word written, as the bytes of the data stream.
struct target_range {
  std::string name;
  int32_t page;
  uint32_t origin, end;
  uint32_t memwidth, romwidth;  // bytes
  uint16_t fill;
  std::vector<std::string> files;
  uint32_t next;  // first address not yet passed
  std::map<uint32_t, std::vector<uint8_t>> words;
  int crc = 0;
  uint32_t crc_addr = 0;
};

// Addresses aimed at by one thing the data pass placed, whether or not
// they were written.
struct claimed_span {
  int32_t page;
  uint64_t first, last;
};

struct target_choice {
  std::string name;
  int section = -1;  // index into the case's sections; -1: not converted
  uint32_t paddr = 0;
  int32_t page = 0;
  uint32_t datawidth = 2;
  bool boot = false, cinit = false, placed = false;
};

constexpr size_t PIECE_BYTES = 16384;

struct piece {
  int section;
  uint32_t address;
  std::vector<uint8_t> bytes;
};

class model {
 public:
  explicit model(const image_case& c) : c_(c) {}

  expectation run() {
    make_ranges();
    set_boot_defaults();
    select_sections();
    set_byte_order();
    for (const piece& p : pieces()) {
      if (p.address != c_.sections[p.section].load_addr && choice_of(p.section) &&
          !is_cinit_table(c_.sections[p.section]))
        facts_.several_pieces = true;
      write_piece(p);
    }
    if (warm_pending_)
      write_warm_table();
    else if (boot_state_ != 0)
      close_boot_table();
    if (boot_next_ != boot_origin_)
      claimed_.push_back({boot_page_, boot_origin_, boot_next_ - 1ull});
    for (target_range& r : ranges_)
      if (r.crc) place_crc(r);
    if (facts_.crc_refused) {
      expectation refused;
      refused.status = 1;
      refused.facts = facts_;
      return refused;
    }
    return files();
  }

 private:
  // The ranges: as given, or the two defaults; widths raised to the
  // format's least width; names as given or made from the COFF file's.
  void make_ranges() {
    const uint32_t least = c_.format == ROW_TAGGED ? 2 : 1;
    const uint32_t romwidth = c_.romwidth ? c_.romwidth / 8 : 1;
    memwidth_ = c_.memwidth ? c_.memwidth / 8 : 2;
    const uint16_t fill = c_.fill.value_or(0);
    std::vector<range> given = c_.ranges;
    if (given.empty()) {
      given.push_back({"*DEFAULT*", 0, 0, 0x1000000, 0, 0, std::nullopt, {}});
      given.push_back({"*DEFAULT PAGE 1*", 1, 0, 0x1000000, 0, 0, std::nullopt, {}});
    }
    size_t pending = 0;  // the next -o name
    for (size_t i = 0; i < given.size(); ++i) {
      const range& g = given[i];
      target_range r;
      r.name = g.name;
      r.page = g.page;
      r.origin = g.origin;
      r.end = g.origin + g.length - 1;
      r.romwidth = std::max(least, g.romwidth ? static_cast<uint32_t>(g.romwidth) / 8 : romwidth);
      r.memwidth = std::max(least, g.memwidth ? static_cast<uint32_t>(g.memwidth) / 8 : memwidth_);
      r.fill = g.fill.value_or(fill);
      r.next = r.origin;
      r.crc = g.crc;
      r.crc_addr = g.crc_addr;
      const uint32_t nfiles = r.memwidth > r.romwidth ? r.memwidth / r.romwidth : 1;
      for (uint32_t j = 0; j < nfiles; ++j) {
        if (j < g.files.size()) {
          r.files.push_back(g.files[j]);
          continue;
        }
        if (pending < c_.output_names.size()) {
          r.files.push_back(c_.output_names[pending++]);
          continue;
        }
        std::string name = std::string("prog.") + letter_of(c_.format);
        if (given.size() > 1) name += std::to_string(i);
        r.files.push_back(name + std::to_string(j));
      }
      ranges_.push_back(std::move(r));
    }
  }

  void set_boot_defaults() {
    layout_ = c_.boot_flags & 0x10 ? 48 : c_.boot_flags & 0x20 ? 45 : 0;
    boot_page_ = c_.bootpage;
    mode_ = c_.warm ? 4 : c_.mode;
    warm_pending_ = c_.warm;
    entry_ = c_.entry_option.value_or(c_.entry);
    const target_range* first = nullptr;
    for (const target_range& r : ranges_)
      if (r.page == boot_page_) {
        first = &r;
        break;
      }
    boot_origin_ = c_.bootorg ? *c_.bootorg : first ? first->origin : 0;
    for (const target_range& r : ranges_)
      if (r.page == boot_page_ && r.origin <= boot_origin_ && boot_origin_ <= r.end)
        boot_memwidth_ = r.memwidth;
    boot_next_ = boot_origin_;
  }

  int find_section(const std::string& name) const {
    for (size_t i = 0; i < c_.sections.size(); ++i)
      if (c_.sections[i].name == name) return static_cast<int>(i);
    return -1;
  }

  bool is_cinit_table(const section& s) const {
    return (s.flags & COPY_FLAG) && s.name == ".cinit";
  }

  // Which sections are converted, at which output address and page, and
  // in which order.
  void select_sections() {
    std::vector<section_choice> given = c_.choices;
    if (!c_.sections_directive) {
      given.clear();
      for (const section& s : c_.sections) given.push_back({s.name, std::nullopt, c_.boot_all, 0});
    }
    const uint32_t datawidth = c_.datawidth ? c_.datawidth / 8 : 2;
    for (const section_choice& g : given) {
      target_choice t;
      t.name = g.name;
      t.boot = g.boot;
      t.datawidth = g.datawidth ? g.datawidth / 8 : datawidth;
      const int found = find_section(g.name);
      specs_.push_back(t);
      if (found < 0 || c_.sections[found].bytes.empty()) continue;
      const section& s = c_.sections[found];
      int base = found;
      if (is_cinit_table(s)) {
        if (c_.image && !g.boot) {
          facts_.dropped = true;  // refused under -image
          continue;
        }
        specs_.back().cinit = true;
        facts_.cinit = true;
        if (find_section(".bss") >= 0) base = find_section(".bss");
      }
      target_choice& m = specs_.back();
      m.section = found;
      if (m.boot) {
        boot_loaded_ = true;
        m.paddr = boot_origin_;
        m.page = boot_page_;
        continue;
      }
      const uint32_t load_addr = c_.sections[base].load_addr;
      if (g.paddr)
        m.paddr = *g.paddr;
      else if (m.datawidth >= memwidth_)
        m.paddr = m.datawidth / memwidth_ * load_addr;
      else
        m.paddr = load_addr / (memwidth_ / m.datawidth);
      m.page = c_.sections[base].page;
    }
    order_sections();
  }

  // Lowest page, then lowest address; on a tie the earlier section entry, except
  // that a boot-loaded .cinit gives way to any later section entry of its place.
  void order_sections() {
    if (!c_.bootstrap.empty())
      for (target_choice& s : specs_)
        if (s.section >= 0 && s.name == c_.bootstrap) {
          place(s);
          break;
        }
    for (;;) {
      target_choice* best = nullptr;
      for (target_choice& s : specs_) {
        if (s.section < 0 || s.placed) continue;
        if (!best || s.page < best->page || (s.page == best->page && s.paddr < best->paddr) ||
            (s.page == best->page && s.paddr == best->paddr && best->cinit && best->boot))
          best = &s;
      }
      if (!best) break;
      place(*best);
    }
    for (size_t i = 0; i < c_.sections.size(); ++i)
      if (std::find(order_.begin(), order_.end(), static_cast<int>(i)) == order_.end())
        order_.push_back(static_cast<int>(i));
  }

  void place(target_choice& s) {
    s.placed = true;
    order_.push_back(s.section);
  }

  void set_byte_order() {
    ms_ = c_.order == ORDER_GIVEN_MS || (c_.order == ORDER_GIVEN_NONE && c_.big_endian);
    if (c_.order == ORDER_GIVEN_NONE && boot_loaded_) ms_ = true;
  }

  const target_choice* choice_of(int section) const {
    for (const target_choice& s : specs_)
      if (s.section == section) return &s;
    return nullptr;
  }

  uint16_t word_at(const std::vector<uint8_t>& bytes, size_t at) const {
    const uint8_t a = bytes[at], b = at + 1 < bytes.size() ? bytes[at + 1] : 0;
    return c_.big_endian ? static_cast<uint16_t>(a << 8 | b) : static_cast<uint16_t>(b << 8 | a);
  }

  // The records of a RAM-model .cinit: count, address, data words; a
  // count of 0 ends the table.
  void add_records(int index, std::vector<piece>& out) const {
    const std::vector<uint8_t>& b = c_.sections[index].bytes;
    size_t at = 0;
    while (at + 2 <= b.size()) {
      const uint16_t count = word_at(b, at);
      if (count == 0 || at + 4 > b.size()) break;
      const uint16_t address = word_at(b, at + 2);
      at += 4;
      const size_t len = std::min(b.size() - at, size_t{2} * count);
      if (len) out.push_back({index, address, {b.begin() + at, b.begin() + at + len}});
      at += len;
    }
  }

  // Everything the loader hands over, in its order: the sections in
  // output order (a boot-loaded .cinit's records at its place), then the
  // records of every other .cinit.
  std::vector<piece> pieces() const {
    std::vector<piece> out;
    for (int index : order_) {
      const section& s = c_.sections[index];
      const target_choice* choice = choice_of(index);
      if (is_cinit_table(s)) {
        if (choice && choice->boot) add_records(index, out);
      } else {
        // Pieces of at most 16384 bytes, each at the address of its first word.
        for (size_t at = 0; at < s.bytes.size(); at += PIECE_BYTES) {
          const size_t end = std::min(s.bytes.size(), at + PIECE_BYTES);
          out.push_back({index,
                         s.load_addr + static_cast<uint32_t>(at / 2),
                         {s.bytes.begin() + at, s.bytes.begin() + end}});
        }
      }
    }
    for (int index : order_) {
      const target_choice* choice = choice_of(index);
      if (is_cinit_table(c_.sections[index]) && !(choice && choice->boot)) add_records(index, out);
    }
    return out;
  }

  target_range* current_range() {
    while (cur_ < ranges_.size() && passed(ranges_[cur_])) ++cur_;
    return cur_ < ranges_.size() ? &ranges_[cur_] : nullptr;
  }

  static bool passed(const target_range& r) { return r.next > r.end || r.next < r.origin; }

  uint32_t output_address(const target_choice& choice, uint32_t address) {
    int base = choice.section;
    if (choice.cinit && find_section(".bss") >= 0) base = find_section(".bss");
    const uint32_t d = address - c_.sections[base].load_addr;
    const target_range* r = current_range();
    if (!r) return d + choice.paddr;
    if (choice.datawidth >= r->memwidth) return d * (choice.datawidth / r->memwidth) + choice.paddr;
    return d / (r->memwidth / choice.datawidth) + choice.paddr;
  }

  void write_piece(const piece& p) {
    const section& s = c_.sections[p.section];
    if (warm_pending_ && (s.page != boot_page_ ? s.page > boot_page_ : p.address >= boot_origin_))
      write_warm_table();
    const target_choice* choice = choice_of(p.section);
    if (!choice) return;
    if (boot_state_ != 0 && !choice->boot) close_boot_table();
    const uint32_t out = output_address(*choice, p.address);
    std::vector<uint8_t> data;
    if (choice->datawidth < 2) {
      for (size_t at = 0; at < p.bytes.size(); at += 2) data.push_back(p.bytes[at + c_.big_endian]);
    } else {
      data = p.bytes;
    }
    if (const target_range* r = current_range())
      while (data.size() % r->memwidth) data.push_back(0);
    put_in_output_order(data, choice->datawidth);
    if (!choice->boot) {
      const target_range* r = current_range();
      if (r && !choice->cinit)
        claimed_.push_back({choice->page, out, out + uint64_t{units_of(data.size(), *r)} - 1});
      if (r && out % per_word(r->memwidth) != 0) {
        facts_.dropped = true;
        return;
      }
      place_data(data, out, choice->page);
      return;
    }
    // A .cinit record that loses words in the table is an error: the boot
    // loader would never initialize its data.
    const uint64_t drops_before = drops_;
    if (choice->cinit)
      start_boot_block(p.address, static_cast<uint32_t>(data.size() / 2));
    else if (p.address == s.load_addr)
      start_boot_block(p.address, static_cast<uint32_t>((s.bytes.size() + 1) / 2));
    place_data(data, boot_next_, boot_page_);
    boot_next_ += units_for(static_cast<uint32_t>(data.size()), boot_memwidth_);
    if (choice->cinit && drops_ != drops_before) status_ = 1;
  }

  // The forward pass: bytes at an address go into the current range at
  // its next free address; data ahead of it close the gap before them;
  // data behind it, or outside every range, are dropped.
  void place_data(const std::vector<uint8_t>& data, uint32_t addr, int32_t page) {
    size_t at = 0;
    while (at < data.size()) {
      target_range* r = current_range();
      if (!r || page < r->page || (page == r->page && addr < r->next)) {
        facts_.dropped = true;
        ++drops_;
        if (!r || page != r->page) return;
        const uint32_t skip = bytes_for(r->next - addr, r->memwidth);
        if (skip >= data.size() - at) return;
        at += skip;
        addr = r->next;
        continue;
      }
      if (page > r->page || addr > r->next) {
        r->next = page == r->page && addr <= r->end ? addr : r->end + 1;
        continue;
      }
      size_t len = bytes_for(r->end - r->next + 1, r->memwidth);
      if (len == 0 || len >= data.size() - at) len = data.size() - at;
      for (size_t w = at; w < at + len; w += r->memwidth) {
        r->words[r->next] = {data.begin() + w, data.begin() + w + r->memwidth};
        r->next += per_word(r->memwidth);
      }
      at += len;
      addr = r->next;
    }
  }

  // Data words come most significant byte first under MS and least
  // significant first under LS, each datum counted from the start of its
  // piece; the COFF file holds them in its own order.
  void put_in_output_order(std::vector<uint8_t>& data, uint32_t datawidth) const {
    if (datawidth < 2 || c_.big_endian == ms_) return;
    for (size_t g = 0; g < data.size(); g += datawidth)
      std::reverse(data.begin() + g, data.begin() + std::min(g + datawidth, data.size()));
  }

  void put_boot_word(uint32_t value) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    if (c_.big_endian) std::swap(bytes[0], bytes[1]);
    put_in_output_order(bytes, 2);
    place_data(bytes, boot_next_, boot_page_);
    boot_next_ += boot_memwidth_ == 1 ? 2 : 1;
  }

  void write_boot_header() {
    if (layout_ != 48) return;
    facts_.boot_table = true;
    put_boot_word(boot_memwidth_ << 11 | 0xAA);
    enum { SPC, SPCE, ARR, BKR, TCSR, TRTA, SWWSR, BSCR, ZERO };
    static const std::vector<int> registers[5] = {{SWWSR, BSCR},
                                                  {SPC, TCSR, TRTA},
                                                  {SPC, SPCE, ARR, BKR},
                                                  {SWWSR, BSCR},
                                                  {SWWSR, BSCR, ZERO}};
    static const uint32_t defaults[8] = {0x18, 0x3, 0x800, 0x10, 0x0, 0x1, 0x7FFF, 0xF800};
    for (int r : registers[mode_])
      put_boot_word(r == ZERO ? 0 : c_.registers[r].value_or(defaults[r]));
    put_boot_word(entry_ >> 16);
    put_boot_word(entry_);
  }

  void start_boot_block(uint32_t destination, uint32_t size) {
    facts_.boot_table = true;
    const bool was_open = boot_state_ != 0;
    boot_state_ = 1;
    const int k = ++blocks_;
    if (c_.bootstrap.empty()) {
      if (k == 1) write_boot_header();
    } else if (k == 1) {
      if (c_.bootstrap_global) write_boot_header();
    } else if (k == 2) {
      if (was_open) close_boot_table();
      boot_state_ = 1;
      if (!c_.bootstrap_global) write_boot_header();
    }
    if (layout_ == 48) {
      put_boot_word(size);
      put_boot_word(destination >> 16);
      put_boot_word(destination);
    } else {
      put_boot_word(destination);
      put_boot_word(layout_ == 45 ? size : size - 1);
    }
    boot_state_ = 2;
  }

  void close_boot_table() {
    boot_state_ = 1;
    if (mode_ != 4) put_boot_word(0);
    boot_state_ = 0;
  }

  void write_warm_table() {
    facts_.warm_table = true;
    boot_state_ = 1;
    write_boot_header();
    close_boot_table();
    warm_pending_ = false;
  }

  // The bytes of a memory word, most significant first.
  std::vector<uint8_t> word_value(const std::vector<uint8_t>& stream) const {
    std::vector<uint8_t> value = stream;
    if (!ms_) std::reverse(value.begin(), value.end());
    return value;
  }

  // What an unwritten memory word holds under -image: the 16-bit fill
  // value in every 16 bits; in 8-bit memory one of its bytes, in turn from
  // the start of the gap.
  std::vector<uint8_t> fill_stream(const target_range& r, uint32_t gap_offset) const {
    const uint8_t first = ms_ ? static_cast<uint8_t>(r.fill >> 8) : static_cast<uint8_t>(r.fill);
    const uint8_t second = ms_ ? static_cast<uint8_t>(r.fill) : static_cast<uint8_t>(r.fill >> 8);
    if (r.memwidth == 1) return {gap_offset % 2 == 0 ? first : second};
    std::vector<uint8_t> stream;
    for (uint32_t i = 0; i < r.memwidth; i += 2) {
      stream.push_back(first);
      stream.push_back(second);
    }
    return stream;
  }

  // Addresses that n bytes of whole memory words take in a range.
  static uint32_t units_of(size_t n, const target_range& r) {
    return units_for(static_cast<uint32_t>(n), r.memwidth);
  }

  // The memory word at address as the target reads it (most significant
  // byte first): what was written there, or under -image (and in a binary
  // file) the fill; empty when nothing is there. gap_start follows the
  // gaps in address order.
  std::vector<uint8_t> value_at(const target_range& r, uint32_t address,
                                uint32_t& gap_start) const {
    auto written = r.words.find(address);
    if (written != r.words.end()) {
      gap_start = address + per_word(r.memwidth);
      return word_value(written->second);
    }
    if (!c_.image && c_.format != ROW_BINARY) return {};
    return word_value(fill_stream(r, address - gap_start));
  }

  // The CRC of the words below its address, written at the address; or
  // the run refused when anything was aimed at the CRC's words.
  void place_crc(target_range& r) {
    facts_.crc = true;
    const uint32_t value_bytes = r.crc == 32 ? 4 : 2;
    const uint32_t slot_units = r.memwidth == 1   ? value_bytes
                                : r.memwidth == 2 ? value_bytes / 2
                                                  : per_word(r.memwidth);
    const uint64_t slot_last = uint64_t{r.crc_addr} + slot_units - 1;
    for (const claimed_span& span : claimed_)
      if (span.page == r.page && span.first <= slot_last && span.last >= r.crc_addr)
        facts_.crc_refused = true;
    std::vector<uint8_t> covered;
    uint32_t gap_start = r.origin;
    for (uint32_t a = r.origin; a < r.crc_addr; a += per_word(r.memwidth)) {
      const std::vector<uint8_t> value = value_at(r, a, gap_start);
      covered.insert(covered.end(), value.begin(), value.end());
    }
    const uint32_t crc = r.crc == 32 ? crc32_of(covered) : crc16_of(covered);
    // The value's bytes as the target reads them, most significant first.
    std::vector<uint8_t> value;
    if (r.memwidth == 1) {
      for (uint32_t i = 0; i < value_bytes; ++i)
        value.push_back(static_cast<uint8_t>(crc >> (ms_ ? 8 * (value_bytes - 1 - i) : 8 * i)));
    } else {
      const uint32_t total = r.memwidth == 2 ? value_bytes : r.memwidth;
      for (uint32_t i = 0; i < total; ++i) {
        const uint32_t shift = 8 * (total - 1 - i);
        value.push_back(shift < 32 ? static_cast<uint8_t>(crc >> shift) : 0);
      }
    }
    uint32_t address = r.crc_addr;
    for (size_t at = 0; at < value.size(); at += r.memwidth) {
      std::vector<uint8_t> stream(value.begin() + at, value.begin() + at + r.memwidth);
      if (!ms_) std::reverse(stream.begin(), stream.end());
      r.words[address] = stream;
      address += per_word(r.memwidth);
    }
  }

  // Every memory word of a range that has files, split over the files:
  // file i holds bits 8*romwidth*i and up of each word; a ROM wider than
  // the memory holds the words one after the other.
  void add_range_files(const target_range& r, std::map<std::string, expected_file>& out) {
    const uint32_t step = per_word(r.memwidth);
    const uint32_t lane = std::min(r.romwidth, r.memwidth);
    const int bits = address_bits_of(c_.format);
    const uint64_t mask = bits >= 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
    file_geometry geometry = c_.byte ? file_geometry{1, 1, bits} : file_geometry{lane, step, bits};
    std::vector<expected_file*> files;
    for (const std::string& name : r.files) {
      expected_file& f = out[name];
      f.name = name;
      f.geometry = geometry;
      files.push_back(&f);
    }
    auto add = [&](expected_file& f, uint64_t address, uint32_t index, uint8_t byte) {
      if (address > mask) facts_.truncated = f.truncated = true;
      f.bytes.push_back({static_cast<uint32_t>(address & mask), index, byte});
    };
    uint32_t gap_start = r.origin;
    for (uint64_t a = r.origin; a <= r.end; a += step) {
      const uint32_t address = static_cast<uint32_t>(a);
      const std::vector<uint8_t> value = value_at(r, address, gap_start);
      if (value.empty()) continue;
      const uint64_t at = c_.zero ? address - r.origin : address;
      const uint64_t first_byte = at / step * lane;
      if (r.romwidth > r.memwidth) {
        for (uint32_t j = 0; j < r.memwidth; ++j)
          add(*files[0], c_.byte ? first_byte + j : at, c_.byte ? 0 : j, value[j]);
        continue;
      }
      for (uint32_t i = 0; i < files.size(); ++i) {
        const uint32_t from = r.memwidth - (i + 1) * r.romwidth;
        for (uint32_t j = 0; j < r.romwidth; ++j)
          add(*files[i], c_.byte ? first_byte + j : at, c_.byte ? 0 : j, value[from + j]);
      }
    }
  }

  // A binary file: every memory word from the range's origin on, the holes
  // before data filled as under -image, up to the last data word (made a
  // whole ROM word) or, under -image, to the range's end. Its bytes are
  // those its lane takes of each word, in order: offset 0 at the origin,
  // whatever -zero and -byte say (README "A binary image for each EPROM").
  void add_binary_files(const target_range& r, std::map<std::string, expected_file>& out) {
    const uint32_t step = per_word(r.memwidth);
    const uint32_t lane = std::min(r.romwidth, r.memwidth);
    uint64_t last = r.end;
    if (!c_.image) {
      const uint64_t words = (uint64_t{r.words.rbegin()->first} - r.origin) / step + 1;
      const uint64_t per_rom = r.romwidth > r.memwidth ? r.romwidth / r.memwidth : 1;
      const uint64_t whole = (words + per_rom - 1) / per_rom * per_rom;
      last = std::min<uint64_t>(r.end, r.origin + (whole - 1) * step);
    }
    std::vector<expected_file*> files;
    for (const std::string& name : r.files) {
      expected_file& f = out[name];
      f.name = name;
      f.geometry = {1, 1, 32};
      files.push_back(&f);
    }
    uint32_t gap_start = r.origin;
    uint64_t offset = 0;
    for (uint64_t a = r.origin; a <= last; a += step, offset += lane) {
      const std::vector<uint8_t> value = value_at(r, static_cast<uint32_t>(a), gap_start);
      for (uint32_t i = 0; i < files.size(); ++i) {
        const uint32_t from = r.romwidth > r.memwidth ? 0 : r.memwidth - (i + 1) * r.romwidth;
        for (uint32_t j = 0; j < lane; ++j)
          files[i]->bytes.push_back({static_cast<uint32_t>(offset + j), 0, value[from + j]});
      }
    }
  }

  // Under -reclen a record holds at most that many data bytes, or one ROM
  // word when a word is longer (a word is never split).
  void limit_records(const target_range& r, std::map<std::string, expected_file>& out) const {
    const uint32_t most = most_reclen_of(c_.format);
    if (c_.reclen < 1 || static_cast<uint32_t>(c_.reclen) > most) return;
    for (const std::string& name : r.files)
      out[name].most_record_bytes = std::max(static_cast<uint32_t>(c_.reclen), r.romwidth);
  }

  expectation files() {
    std::map<std::string, expected_file> out;
    for (const target_range& r : ranges_) {
      if (!c_.image && r.words.empty()) continue;
      if (c_.format == ROW_BINARY) {
        add_binary_files(r, out);
        continue;
      }
      add_range_files(r, out);
      limit_records(r, out);
    }
    expectation e;
    e.status = status_;
    e.facts = facts_;
    e.facts.several_ranges = ranges_.size() > 1;
    e.facts.reclen =
        c_.reclen >= 1 && static_cast<uint32_t>(c_.reclen) <= most_reclen_of(c_.format);
    for (auto& [name, f] : out) {
      std::sort(f.bytes.begin(), f.bytes.end());
      // A reader that counts bytes sees such a file as it is: one byte per
      // address, each address the record's plus the byte's place in it.
      bool unique = f.geometry.unit_bytes == 1 && f.geometry.unit_step == 1 && !f.truncated;
      for (size_t i = 1; unique && i < f.bytes.size(); ++i)
        unique = f.bytes[i].address != f.bytes[i - 1].address;
      f.one_byte_per_address = unique;
      e.files.push_back(std::move(f));
    }
    return e;
  }

  const image_case& c_;
  std::vector<target_range> ranges_;
  std::vector<target_choice> specs_;
  std::vector<int> order_;
  size_t cur_ = 0;
  uint32_t memwidth_ = 2;
  bool ms_ = false;
  bool boot_loaded_ = false;
  int layout_ = 0, mode_ = 0;
  int32_t boot_page_ = 0;
  uint32_t boot_origin_ = 0, boot_next_ = 0, boot_memwidth_ = 2, entry_ = 0;
  int boot_state_ = 0, blocks_ = 0;
  bool warm_pending_ = false;
  case_facts facts_;
  std::vector<claimed_span> claimed_;
  uint64_t drops_ = 0;
  int status_ = 0;
};

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

const char* format_option(int format) {
  static const char* options[ROW_COUNT] = {"--d", "-i", "-m", "-m1", "-m2", "-m3",
                                           "-t",  "-x", "-a", "--b", "-bin"};
  return options[format];
}

}  // namespace

expectation expected_images(const image_case& c) { return model(c).run(); }

uint16_t crc16_of(const std::vector<uint8_t>& bytes) {
  uint16_t crc = 0xFFFF;
  for (uint8_t byte : bytes) {
    crc ^= static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

uint32_t crc32_of(const std::vector<uint8_t>& bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc ^ 0xFFFFFFFF;
}

coff_image coff_of(const image_case& c) {
  coff_image image;
  image.big_endian_data = c.big_endian;
  image.extra_flags = c.boot_flags;
  image.entry = c.entry;
  for (const section& s : c.sections) {
    coff_section out{.name = s.name, .load_addr = s.load_addr, .page = s.page, .flags = s.flags};
    if (s.bytes.empty()) {
      out.no_raw_data = true;
      out.size_override = s.bss_words;
    } else {
      out.raw = s.bytes;
    }
    image.sections.push_back(out);
  }
  return image;
}

std::string options_of(const image_case& c) {
  std::ostringstream o;
  o << format_option(c.format);
  if (c.romwidth) o << " -romwidth " << c.romwidth;
  if (c.memwidth) o << " -memwidth " << c.memwidth;
  if (c.datawidth) o << " -datawidth " << c.datawidth;
  if (c.image) o << " -image";
  if (c.zero) o << " -zero";
  if (c.byte) o << " -byte";
  if (c.crlf) o << " -crlf";
  if (c.reclen) o << " -reclen " << c.reclen;
  if (c.fill) o << " -fill " << hex(*c.fill);
  if (c.order == ORDER_GIVEN_LS) o << " -order LS";
  if (c.order == ORDER_GIVEN_MS) o << " -order MS";
  if (c.boot_all) o << " -boot";
  static const char* modes[] = {"", "comm", "serial", "parallel"};
  if (c.mode != MODE_NONE) o << " -bootorg " << modes[c.mode];
  if (c.bootorg) o << " -bootorg " << hex(*c.bootorg);
  if (c.bootpage) o << " -bootpage " << c.bootpage;
  if (c.warm) o << " -warm";
  if (c.entry_option) o << " -e " << hex(*c.entry_option);
  if (!c.bootstrap.empty()) o << " -\"bootstrap=" << c.bootstrap << "\"";
  if (c.bootstrap_global) o << " -bootstrap_global";
  for (const std::string& name : c.output_names) o << " -o " << name;
  if (c.olength) o << " -olength " << c.olength;
  for (int r = 0; r < 8; ++r)
    if (c.registers[r]) o << " -" << REGISTER_OPTIONS[r] << " " << hex(*c.registers[r]);
  return o.str();
}

std::string command_file_of(const image_case& c) {
  std::ostringstream o;
  o << options_of(c) << "\n" << COFF_NAME << "\n";
  if (!c.ranges.empty()) {
    o << "ROMS\n{\n";
    int32_t page = 0;
    for (const range& r : c.ranges) {
      if (r.page != page) o << "PAGE " << r.page << ":\n";
      page = r.page;
      o << "  " << r.name << ": origin = " << hex(r.origin) << ", length = " << hex(r.length);
      if (r.memwidth) o << ", memwidth = " << r.memwidth;
      if (r.romwidth) o << ", romwidth = " << r.romwidth;
      if (r.fill) o << ", fill = " << hex(*r.fill);
      if (r.crc) o << ", crc" << r.crc << " = " << hex(r.crc_addr);
      if (!r.files.empty()) {
        o << ", files = {";
        for (size_t i = 0; i < r.files.size(); ++i) o << (i ? ", " : " ") << r.files[i];
        o << " }";
      }
      o << "\n";
    }
    o << "}\n";
  }
  if (c.sections_directive) {
    o << "SECTIONS\n{\n";
    for (const section_choice& s : c.choices) {
      o << "  " << s.name;
      std::vector<std::string> attributes;
      if (s.boot) attributes.push_back("paddr = boot");
      if (s.paddr) attributes.push_back("paddr = " + hex(*s.paddr));
      if (s.datawidth) attributes.push_back("datawidth = " + std::to_string(s.datawidth));
      for (size_t i = 0; i < attributes.size(); ++i) o << (i ? ", " : ": ") << attributes[i];
      o << "\n";
    }
    o << "}\n";
  }
  return o.str();
}

namespace {

struct run_streams {
  int status;
  std::string err;
};

std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the program in folder with standard output discarded.
run_streams run_program(const std::string& binary, const std::vector<std::string>& args,
                        const std::filesystem::path& folder) {
  char err_name[] = "/tmp/coffhex-oracle-err-XXXXXX";
  const int err_fd = mkstemp(err_name);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<std::string> text = {binary};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  run_streams result{-1, ""};
  if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  } else {
    result.err = "cannot start " + binary + "\n";
  }
  posix_spawn_file_actions_destroy(&actions);
  close(err_fd);
  result.err += read_whole(err_name);
  unlink(err_name);
  return result;
}

// The bytes a reader gives, and how many stand on each line.
struct read_bytes {
  std::vector<file_byte> bytes;
  std::map<unsigned long, uint32_t> per_line;
};

void collect(void* context, uint32_t address, uint32_t index, uint8_t byte, unsigned long line) {
  auto* read = static_cast<read_bytes*>(context);
  read->bytes.push_back({address, index, byte});
  ++read->per_line[line];
}

std::string byte_text(const file_byte& b) {
  char text[48];
  std::snprintf(text, sizeof text, "%02X at 0x%X[%u]", b.byte, b.address, b.index);
  return text;
}

// The first place where the two sorted lists differ, both ways.
std::optional<difference> compare_bytes(const std::string& name,
                                        const std::vector<file_byte>& expected,
                                        const std::vector<file_byte>& actual) {
  std::vector<file_byte> missing, extra;
  std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                      std::back_inserter(missing));
  std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  if (missing.empty() && extra.empty()) return std::nullopt;
  const bool missing_first =
      !missing.empty() && (extra.empty() || missing.front().address <= extra.front().address);
  std::string what;
  if (!missing.empty())
    what += std::to_string(missing.size()) + " missing (first " + byte_text(missing.front()) + ")";
  if (!extra.empty())
    what += std::string(missing.empty() ? "" : ", ") + std::to_string(extra.size()) +
            " extra (first " + byte_text(extra.front()) + ")";
  return difference{name, what, missing_first ? missing.front().address : extra.front().address};
}

void check_with_srec_cat(const image_case& c, const expected_file& f,
                         const std::filesystem::path& path, check_outcome& outcome) {
  const char* reader = srec_reader_of(c.format);
  if (!reader || !f.one_byte_per_address) return;
  byte_map actual;
  std::string output;
  if (!read_back(path.string(), reader, actual, output)) {
    outcome.differences.push_back({f.name, "srec_cat refuses it: " + output, std::nullopt});
    return;
  }
  std::vector<file_byte> got;
  for (const auto& [address, byte] : actual) got.push_back({address, 0, byte});
  if (auto d = compare_bytes(f.name, f.bytes, got)) {
    d->what = "srec_cat: " + d->what;
    outcome.differences.push_back(*d);
  }
}

}  // namespace

check_outcome check_case(const image_case& c, const std::string& binary,
                         const std::filesystem::path& folder) {
  check_outcome outcome;
  const std::vector<uint8_t> coff = coff_of(c).build();
  {
    std::ofstream out(folder / COFF_NAME, std::ios::binary);
    out.write(reinterpret_cast<const char*>(coff.data()),
              static_cast<std::streamsize>(coff.size()));
    std::ofstream cmd(folder / COMMAND_NAME, std::ios::binary);
    cmd << command_file_of(c);
  }
  outcome.command_line = "coffhex -q " + options_of(c) + " " + COMMAND_NAME;
  const expectation expected = expected_images(c);
  outcome.files = expected.files.size();
  const run_streams run = run_program(binary, {"-q", COMMAND_NAME}, folder);
  outcome.status = run.status;
  outcome.err = run.err;
  if (run.status != expected.status)
    outcome.differences.push_back(
        {"", "exit status " + std::to_string(run.status) + ": " + run.err, std::nullopt});

  std::set<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (name != COFF_NAME && name != COMMAND_NAME) written.insert(name);
  }
  for (const expected_file& f : expected.files) {
    if (!written.erase(f.name)) {
      outcome.differences.push_back({f.name, "file missing", std::nullopt});
      continue;
    }
    const std::filesystem::path path = folder / f.name;
    read_bytes got;
    const lane_geometry geometry{f.geometry.unit_bytes, f.geometry.unit_step,
                                 f.geometry.address_bits};
    const read_outcome read =
        read_output_file(c.format, path.c_str(), geometry, collect, &got, c.crlf);
    if (!read.ok) {
      outcome.differences.push_back({f.name,
                                     "reader refuses line " + std::to_string(read.line) + ": " +
                                         (read.reason ? read.reason : "?"),
                                     std::nullopt});
      continue;
    }
    std::vector<file_byte>& actual = got.bytes;
    std::sort(actual.begin(), actual.end());
    if (auto d = compare_bytes(f.name, f.bytes, actual)) outcome.differences.push_back(*d);
    for (const auto& [line, count] : got.per_line)
      if (f.most_record_bytes != 0 && count > f.most_record_bytes) {
        outcome.differences.push_back({f.name,
                                       "line " + std::to_string(line) + " holds " +
                                           std::to_string(count) + " data bytes, more than " +
                                           std::to_string(f.most_record_bytes),
                                       std::nullopt});
        break;
      }
    check_with_srec_cat(c, f, path, outcome);
  }
  for (const std::string& name : written)
    outcome.differences.push_back({name, "file not expected", std::nullopt});
  return outcome;
}

std::string describe(const difference& d) {
  std::string text = d.file.empty() ? d.what : d.file + ": " + d.what;
  if (d.address) text += " [first difference at " + hex(*d.address) + "]";
  return text;
}

}  // namespace oracle
