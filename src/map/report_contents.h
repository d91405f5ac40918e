// The contents of a range in the map report record, taken from the
// placement's record of what it wrote: the same stretches the text map
// lists, so that every rendering of a run agrees with its output files.
#pragma once

#include <span>
#include <vector>

#include "map/map.h"
#include "map/map_report.h"

// The stretches of one range (placement.in_range) as report stretches: the
// boot table's consecutive stretches become one, with a block part per
// section in it. extent_of gives each section's COFF load address and size.
std::vector<report_stretch> report_contents(std::span<const placed_stretch> parts,
                                            section_extent_of extent_of);
