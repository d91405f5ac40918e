/* boot_serial.cmd -- run in examples/ as:  coffhex prog.out boot_serial.cmd
   A boot-loader table for the on-chip loader in serial mode.  The code and
   the constants are wrapped into one table at 0x8000 (control word, the
   serial-port register values, the entry point _c_int00, one block per
   section, a terminating zero), held by one 16-bit EPROM. */
-a
-bootorg serial
-bootorg 0x8000
-e _c_int00
-map boot.map

ROMS
{
  PAGE 0:
    BOOTROM: origin = 0x8000, length = 0x400, romwidth = 16,
             files = { boot.hex }
}

SECTIONS
{
  .text: boot
  .const: boot
}
