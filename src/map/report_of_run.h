// The JSON map and the memory picture of a finished run: the run report
// filled from the settings, the boot settings, the range list and the facts
// the caller hands in (the COFF file header, the boot table's layout, the
// placement record), and the -json and -svg files written from it.
#pragma once

#include <cstdio>

#include "map/map.h"
#include "map/map_report.h"

// The report of the run as it stands: called once the conversion has run
// to its end, so that every range is finished.
run_report report_of_run(const conversion& cv, const run_facts& facts);

// Writes the files named by -json and -svg, if any, each opened as the
// run's owner opens outputs (cv.open_output: into a temporary that replaces
// the file with the run's other outputs). A file that cannot be opened or
// written ends the run like an output file that cannot.
[[nodiscard]] bool write_run_reports(conversion& cv, const run_facts& facts);
