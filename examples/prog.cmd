/* prog.cmd -- run in examples/ as:  coffhex prog.cmd
   Two 8-bit EPROMs for page 0, one 16-bit device for page 1. */
prog.out
-i
-map prog.map
ROMS
{
    PAGE 0:
    EPROM: origin = 0x8000, length = 0x4000, romwidth = 8,
           files = { lo.hex, hi.hex }
    PAGE 1:
    DATA:  org 0x200 len 0x100 w 16 fill 0FFFFh
}
SECTIONS
{
    .text:  paddr = 0x8000
    .const: paddr = 0x8100
    .data
}
