// RAM-model autoinitialization: the records of a copy-flagged .cinit are
// written at the addresses they name.  Records may straddle pieces, so the
// state of the current record is kept from one piece to the next.
//
//   word 0        count of data words (0 ends the table)
//   word 1        target word address of the first data word
//   words 2..     count data words
#include <cstdio>
#include <cstring>

#include "base/conversion.h"
#include "coff/coff.h"
#include "coff/coff_internal.h"

namespace {

uint16_t data_word(const coff_state& coff, const uint8_t* bytes) {
  return static_cast<uint16_t>(coff.big_endian ? bytes[0] << 8 | bytes[1]
                                               : bytes[1] << 8 | bytes[0]);
}

int bss_page(const coff_state& coff) {
  const section_header* bss = find_bss_section(coff);
  return bss != nullptr ? bss->page : 0;
}

}  // namespace

void reset_cinit_state(coff_state& coff) {
  coff.cinit_count = 0;
  coff.cinit_addr = 0;
  coff.cinit_done = false;
  coff.cinit_page = -1;
}

bool cinit_finished(const coff_state& coff) { return coff.cinit_done; }

bool load_cinit(conversion& cv, int slot, uint8_t* buffer, uint32_t& n, uint32_t& carry,
                piece_sink& sink) {
  coff_state& coff = *cv.coff;
  const section_header& section = coff.section_table[slot];
  if (coff.cinit_page < 0) coff.cinit_page = bss_page(coff) & 0xFF;
  const int page = coff.cinit_page;
  uint32_t pos = 0;
  while (pos < n && !coff.cinit_done) {
    if (coff.cinit_count == 0) {
      // A header cut by the end of the piece is presented again whole.
      if (pos + 2 > n) break;
      uint16_t count = data_word(coff, buffer + pos);
      if (count == 0) {
        coff.cinit_done = true;
        return true;
      }
      if (pos + 4 > n) break;
      coff.cinit_count = count;
      coff.cinit_addr = data_word(coff, buffer + pos + 2);
      pos += 4;
    }
    uint32_t len = n - pos < 2u * coff.cinit_count ? n - pos : 2u * coff.cinit_count;
    if (len != 0) {
      if (cv.settings.verbose) {
        // A line of its own: the section's progress line comes after it.
        std::fprintf(run_out(cv), "\n\tLoading <.cinit>,\taddr=0x%lx, size=0x%04lx\n",
                     static_cast<unsigned long>(coff.cinit_addr),
                     static_cast<unsigned long>(coff.cinit_count));
      }
      if (!sink.write_target_memory({section, slot, buffer + pos, len, coff.cinit_addr, page}))
        return false;
      coff.cinit_addr += len / 2;
      coff.cinit_count = static_cast<uint16_t>(coff.cinit_count - len / 2);
    }
    pos += len;
  }
  if (pos < n && !coff.cinit_done) {
    carry = n - pos;
    n = pos;
  }
  return true;
}
