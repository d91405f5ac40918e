// The parts of the line builder that are not worth inlining.
#include "formats/record_text.h"

#include "base/conversion.h"
#include "base/diag.h"

namespace record_text {

void append_lower_hex(output_lane& lane, uint32_t value, int min_digits) {
  lane.cur += lower_hex_text(lane.cur, value, min_digits);
}

void refuse_rom_width(conversion& cv, const char* format_name) {
  emit_message(cv, SEV_FATAL, "ROM width too wide for %s format (aborting)", format_name);
}

}  // namespace record_text
