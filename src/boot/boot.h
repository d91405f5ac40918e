// Boot-table interface: the boot-loader table in its three layouts, with
// the bootstrap split and the warm-boot table.
#pragma once

#include <cstdint>

extern int boot_format;       // 48, 45 or 0, from the COFF file header
extern int boot_state;        // 0 closed, 1 control words, 2 block data
extern int boot_block_count;  // blocks started so far
extern int warm_pending;      // warm-boot table still to be written

// Start values (called by set_defaults).
void reset_boot_state();

// Where put_boot_word sends each 16-bit table word with its address:
// place_boot_word, unless a test records the words instead.
using boot_word_fn = void (*)(uint32_t value, uint32_t addr);
extern boot_word_fn boot_word_writer;
void place_boot_word(uint32_t value, uint32_t addr);

void put_boot_word(uint32_t value);
void write_boot_header();
void start_boot_block(uint32_t destination, uint32_t size);
void close_boot_table();
void write_warm_table();
