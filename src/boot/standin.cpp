// Stand-in for the boot table until the real one lands.
#include "boot/boot.h"

int boot_format;
int boot_state;
int boot_block_count;
int warm_pending;

void reset_boot_state() {}
void put_boot_word(uint32_t) {}
void write_boot_header() {}
void start_boot_block(uint32_t, uint32_t) {}
void close_boot_table() {}
void write_warm_table() {}
