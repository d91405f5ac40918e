// Widths are kept in bytes and shown in bits.
#pragma once

#include <cstdint>

// A width in bytes in bits; 64 bits, since a width taken from a huge
// option value does not fit an int once multiplied.
constexpr long long width_in_bits(int32_t bytes) { return 8LL * bytes; }
