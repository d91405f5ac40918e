// Stand-in for the output formats until the real ones land.
#include "formats/formats.h"

// Gives the stream methods fixed results and no effect: open reports false, close reports true,
// and text passed to put or write_direct is dropped.
out_stream::~out_stream() {}
bool out_stream::open(const char*) { return false; }
void out_stream::put(const char*) {}
bool out_stream::close() { return true; }
void out_stream::flush_all() {}
void out_stream::flush_buffer() {}
void out_stream::write_direct(const char*, size_t) {}

static void no_writer(int, output_lane&, const uint8_t*, int) {}
// A format's number is its row here: the map header prints format_table[row].name, so moving a row
// changes the name shown.
const format_entry format_table[FORMAT_COUNT] = {
    {"DEBUG", 1, ".d00", no_writer},       {"Intel", 1, ".i00", no_writer},
    {"Motorola-S", 1, ".m00", no_writer},  {"Motorola-S1", 1, ".m00", no_writer},
    {"Motorola-S2", 1, ".m00", no_writer}, {"Motorola-S3", 1, ".m00", no_writer},
    {"QZ-Tagged", 2, ".t00", no_writer},   {"Extended Tektronix", 1, ".x00", no_writer},
    {"ASCII-Hex", 1, ".a00", no_writer},   {"Generic", 1, ".s00", no_writer},
};
void reset_formats_state() {}
// Reports two digits per byte, 6 for a count of 3, and leaves the buffer as it was.
int hex_bytes(char*, const uint8_t*, int count) { return 2 * count; }
