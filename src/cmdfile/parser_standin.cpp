// Parser entry points until the grammar is built.
#include "cmdfile/cmdfile.h"

int parse_command_file() { return 0; }
void report_syntax_error() {}
