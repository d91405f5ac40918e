// The table of readers, one per row of the format table, and the digit
// helpers they share.
#include "formats/formats.h"
#include "verify/readers.h"
#include "verify/tolerant.h"

static_assert(READER_COUNT == FORMAT_COUNT, "one reader per format row");

// S1 and QZ-Tagged keep 16 address bits, S2 24, S3 all 32.
const reader_entry reader_table[READER_COUNT] = {
    {"DEBUG", read_debug, 32},
    {"Intel", read_intel, 32},
    {"Motorola-S", read_s2, 24},
    {"Motorola-S1", read_s1, 16},
    {"Motorola-S2", read_s2, 24},
    {"Motorola-S3", read_s3, 32},
    {"QZ-Tagged", read_tagged, 16},
    {"Extended Tektronix", read_tektronix, 32},
    {"ASCII-Hex", read_ascii_hex, 32},
    {"Generic", read_generic, 32},
    // A binary file holds no address: its bytes count from 0, and the
    // engine gives them their offsets as record addresses.
    {"Binary", read_binary, 32},
};

// The tolerant readers of -compare: the Motorola-S reader takes S1, S2
// and S3 records in a run of any of its forms.
const tolerant_entry tolerant_table[READER_COUNT] = {
    {read_debug_line, debug_end},         {read_intel_line, intel_end},
    {read_motorola_line, motorola_end},   {read_motorola_line, motorola_end},
    {read_motorola_line, motorola_end},   {read_motorola_line, motorola_end},
    {read_tagged_line, tagged_end},       {read_tektronix_line, motorola_end},
    {read_ascii_hex_line, ascii_hex_end}, {read_generic_line, generic_end},
    {read_binary_block, binary_end},
};

const pair_table PAIRS;
