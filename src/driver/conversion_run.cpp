/*
 * Wires the conversion object to its sibling members by address, which is why the owner cannot be
 * copied.
 */
#include "driver/conversion_run.h"

conversion_run::conversion_run() {
  // Points at the lexer's field itself, null between command files.
  run_.message_file = &cmdfile_.cmd_file_name;
  run_.message_line = &cmdfile_.line_no;
  run_.open_output = open_output;
  run_.outputs_pending = outputs_pending;
  run_.memcfg = &memcfg_;
  run_.coff = &coff_;
  run_.cmdfile = &cmdfile_;
  run_.boot_table = &boot_table_;
  run_.map = &map_;
  run_.formats = &formats_;
  run_.engine = &engine_;
  run_.driver = &driver_;
}
