// The writer of every format, which only the format table names: each
// format file exposes its record_writer and nothing else.
#pragma once

#include "formats/formats.h"

extern const record_writer debug_writer;
extern const record_writer intel_writer;
// The Motorola-S rows share the functions; the variant picks the form.
extern const record_writer motorola_s1_writer;
extern const record_writer motorola_s2_writer;
extern const record_writer motorola_s3_writer;
extern const record_writer tagged_writer;
extern const record_writer tektronix_writer;
extern const record_writer ascii_hex_writer;
extern const record_writer generic_writer;
extern const record_writer binary_writer;
