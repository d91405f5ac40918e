// Boot-table interface: the boot-loader table in its three layouts, with
// the bootstrap split and the warm-boot table.
#pragma once

#include <cstdint>

extern thread_local int boot_format;       // 48, 45 or 0, from the COFF file header
extern thread_local int boot_state;        // 0 closed, 1 control words, 2 block data
extern thread_local int boot_block_count;  // blocks started so far
extern thread_local int warm_pending;      // warm-boot table still to be written

// Start values (called by set_defaults).
void reset_boot_state();

// Where put_boot_word sends each 16-bit table word with its address:
// place_boot_word, unless a test records the words instead.
// They return false when the conversion has ended (a fatal message).
using boot_word_fn = bool (*)(uint32_t value, uint32_t addr);
extern thread_local boot_word_fn boot_word_writer;
bool place_boot_word(uint32_t value, uint32_t addr);

// A word put after the end of the conversion is dropped.
void put_boot_word(uint32_t value);
[[nodiscard]] bool write_boot_header();
[[nodiscard]] bool start_boot_block(uint32_t destination, uint32_t size);
[[nodiscard]] bool close_boot_table();
[[nodiscard]] bool write_warm_table();
