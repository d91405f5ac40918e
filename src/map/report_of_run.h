// The JSON map and the memory picture of a finished run: the run report
// filled from the settings, the COFF file header, the boot-table records,
// the range list and the placement record, and the -json and -svg files
// written from it.
#pragma once

#include "map/map_report.h"

// The report of the run as it stands: called once the conversion has run
// to its end, so that every range is finished.
run_report report_of_run();

// Writes the files named by -json and -svg, if any, each into a temporary
// that replaces its file with the run's other outputs. A file that cannot
// be opened or written ends the run like an output file that cannot.
void write_run_reports();
