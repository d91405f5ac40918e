/* two_eproms.cmd -- run in examples/ as:  coffhex prog.out two_eproms.cmd
   Two ranges, each held by two 8-bit EPROMs side by side for the 16-bit
   memory words: one device takes the low byte of every word, the other the
   high byte.  Program memory on page 0, initialized data on page 1.
   Besides the text map, the run writes the map as a JSON document and a
   picture of the memory. */
-i
-map prog.map
-json prog.json
-svg prog.svg

ROMS
{
  PAGE 0:
    PROGRAM: origin = 0x0000, length = 0x2000, romwidth = 8, memwidth = 16
  PAGE 1:
    DATA:    origin = 0x0000, length = 0x1000, romwidth = 8, memwidth = 16
}

SECTIONS
{
  .text:
  .const:
  .data:
}
