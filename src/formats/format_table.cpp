// The format table: one row per format, the only place that names the
// writers.
#include "base/settings.h"
#include "formats/formats.h"
#include "formats/writers.h"

static_assert(FMT_TEKTRONIX == DEFAULT_FORMAT);

const format_entry format_table[FORMAT_COUNT] = {
    {"DEBUG", 1, ".d00", write_debug_record, write_debug_run, 0, false},
    {"Intel", 1, ".i00", write_intel_record, write_intel_run, 255, false},
    {"Motorola-S", 1, ".m00", write_motorola_record, write_motorola_run, 251, false},
    {"Motorola-S1", 1, ".m00", write_motorola_record, write_motorola_run, 252, false},
    {"Motorola-S2", 1, ".m00", write_motorola_record, write_motorola_run, 251, false},
    {"Motorola-S3", 1, ".m00", write_motorola_record, write_motorola_run, 250, false},
    {"QZ-Tagged", 2, ".t00", write_tagged_record, write_tagged_run, 0, false},
    {"Extended Tektronix", 1, ".x00", write_tektronix_record, write_tektronix_run, 120, false},
    {"ASCII-Hex", 1, ".a00", write_ascii_hex_record, write_ascii_hex_run, 255, false},
    {"Generic", 1, ".s00", write_generic_record, write_generic_run, 0, false},
    {"Binary", 1, ".b00", write_binary_record, write_binary_run, 0, true},
};
