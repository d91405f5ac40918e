/* eprom_images.cmd -- run in examples/ as:  coffhex prog.out eprom_images.cmd
   A binary image for each of the four EPROMs of two_eproms.cmd, as device
   programmers take them: each file holds its device's bytes from its
   range's origin on.  With -image and the fill value of an erased device,
   every file is the whole device; -verify reads each one back. */
-bin
-image
-fill 0xFFFF
-verify
-map images.map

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
