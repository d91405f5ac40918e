// Stand-in for the map report until the real one lands.
#include "map/map.h"

int map_title_pending = 1;

void reset_map_state() {}
void write_map_header() {}
void write_boot_parameters() {}
void write_range_map() {}
void close_map_file() {}
