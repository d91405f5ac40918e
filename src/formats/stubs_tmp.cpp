// Writers that are not built yet.
#include "formats/record_text.h"
// Record writers and state resets with empty bodies: each call returns at once and leaves the lane
// and its stream untouched.
void write_intel_record(int, output_lane&, const uint8_t*, int) {}
void write_motorola_record(int, output_lane&, const uint8_t*, int) {}
void write_tagged_record(int, output_lane&, const uint8_t*, int) {}
void write_ascii_hex_record(int, output_lane&, const uint8_t*, int) {}
void write_generic_record(int, output_lane&, const uint8_t*, int) {}
void reset_motorola_state() {}
void reset_tagged_state() {}
