// The format table: one row per format, the only place that names the
// writers.
#include "base/settings.h"
#include "formats/formats.h"
#include "formats/writers.h"

static_assert(FMT_TEKTRONIX == DEFAULT_FORMAT);

const format_entry format_table[FORMAT_COUNT] = {
    {"DEBUG", 1, ".d00", debug_writer},
    {"Intel", 1, ".i00", intel_writer},
    {"Motorola-S", 1, ".m00", motorola_s2_writer},
    {"Motorola-S1", 1, ".m00", motorola_s1_writer},
    {"Motorola-S2", 1, ".m00", motorola_s2_writer},
    {"Motorola-S3", 1, ".m00", motorola_s3_writer},
    {"QZ-Tagged", 2, ".t00", tagged_writer},
    {"Extended Tektronix", 1, ".x00", tektronix_writer},
    {"ASCII-Hex", 1, ".a00", ascii_hex_writer},
    {"Generic", 1, ".s00", generic_writer},
};
