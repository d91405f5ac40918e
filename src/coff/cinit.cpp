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
#include "driver/settings.h"

namespace {

uint16_t data_word(const uint8_t* bytes) {
  return static_cast<uint16_t>(current_run().coff->big_endian ? bytes[0] << 8 | bytes[1]
                                                              : bytes[1] << 8 | bytes[0]);
}

int bss_page() {
  const section_header* bss = find_bss_section();
  return bss != nullptr ? bss->page : 0;
}

}  // namespace

void reset_cinit_state() {
  current_run().coff->cinit_count = 0;
  current_run().coff->cinit_addr = 0;
  current_run().coff->cinit_done = false;
  current_run().coff->cinit_page = -1;
}

bool cinit_finished() { return current_run().coff->cinit_done; }

bool load_cinit(uint8_t* buffer, uint32_t& n, uint32_t& carry, piece_sink& sink) {
  if (current_run().coff->cinit_page < 0) current_run().coff->cinit_page = bss_page() & 0xFF;
  const int page = current_run().coff->cinit_page;
  uint32_t pos = 0;
  while (pos < n && !current_run().coff->cinit_done) {
    if (current_run().coff->cinit_count == 0) {
      // A header cut by the end of the piece is presented again whole.
      if (pos + 2 > n) break;
      uint16_t count = data_word(buffer + pos);
      if (count == 0) {
        current_run().coff->cinit_done = true;
        return true;
      }
      if (pos + 4 > n) break;
      current_run().coff->cinit_count = count;
      current_run().coff->cinit_addr = data_word(buffer + pos + 2);
      pos += 4;
    }
    uint32_t len = n - pos < 2u * current_run().coff->cinit_count
                       ? n - pos
                       : 2u * current_run().coff->cinit_count;
    if (len != 0) {
      if (current_run().settings.verbose) {
        std::fprintf(run_out(), "\n\tLoading <.cinit>,\taddr=0x%lx, size=0x%04lx",
                     static_cast<unsigned long>(current_run().coff->cinit_addr),
                     static_cast<unsigned long>(current_run().coff->cinit_count));
      }
      if (!sink.write_target_memory(buffer + pos, len, current_run().coff->cinit_addr, page))
        return false;
      current_run().coff->cinit_addr += len / 2;
      current_run().coff->cinit_count =
          static_cast<uint16_t>(current_run().coff->cinit_count - len / 2);
    }
    pos += len;
  }
  if (pos < n && !current_run().coff->cinit_done) {
    carry = n - pos;
    n = pos;
  }
  return true;
}
