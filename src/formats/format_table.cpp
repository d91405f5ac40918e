// The format table: one row per format, the only place that names the
// writers.
#include "base/settings.h"
#include "formats/formats.h"
#include "formats/writers.h"

// Lets a format number select its name, file extension, limits and record writer by plain
// indexing; the build stops if DEFAULT_FORMAT no longer equals FMT_TEKTRONIX.
static_assert(FMT_TEKTRONIX == DEFAULT_FORMAT);

// Rows must keep the order of the FMT_ constants, which index them: FMT_TAGGED is 6 and picks the
// seventh row, "QZ-Tagged". Swapped rows would still compile.
const format_entry format_table[FORMAT_COUNT] = {
    {"DEBUG", 1, ".d00", debug_writer, 0, false},
    {"Intel", 1, ".i00", intel_writer, 255, false},
    {"Motorola-S", 1, ".m00", motorola_s2_writer, 251, false},
    {"Motorola-S1", 1, ".m00", motorola_s1_writer, 252, false},
    {"Motorola-S2", 1, ".m00", motorola_s2_writer, 251, false},
    {"Motorola-S3", 1, ".m00", motorola_s3_writer, 250, false},
    {"QZ-Tagged", 2, ".t00", tagged_writer, 0, false},
    {"Extended Tektronix", 1, ".x00", tektronix_writer, 120, false},
    {"ASCII-Hex", 1, ".a00", ascii_hex_writer, 255, false},
    {"Generic", 1, ".s00", generic_writer, 0, false},
    {"Binary", 1, ".b00", binary_writer, 0, true},
};
