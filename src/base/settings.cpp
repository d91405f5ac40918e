// The two settings records: their defaults.
#include "base/settings.h"

#include <cstring>

#include "base/conversion.h"
#include "base/diag.h"

// The records' own initializers are zero or null; this body sets only the defaults that differ or
// matter as named values, and fields not listed here keep their initializers.
conversion::conversion() {
  settings.format = DEFAULT_FORMAT;
  settings.romwidth = 1;
  settings.memwidth = 2;
  settings.datawidth = 2;
  settings.order = ORDER_NONE;
  settings.fill = 0;
  settings.olength = 20;

  boot.origin = NOT_GIVEN;
  boot.page = 0;
  boot.memwidth = 2;
  boot.alignment = 1;
  boot.entry = NOT_GIVEN;
  boot.mode = BOOT_NONE;
  boot.spc = 0x18;
  boot.spce = 0x3;
  boot.arr = 0x800;
  boot.bkr = 0x10;
  boot.tcsr = 0x0;
  boot.trta = 0x1;
  boot.swwsr = 0x7FFF;
  boot.bscr = 0xF800;
}
