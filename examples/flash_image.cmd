/* flash_image.cmd -- run in examples/ as:  coffhex prog.out flash_image.cmd
   One 16-bit flash device holds the whole of program memory from 0 to
   0x10FF.  Under -image every word is written: the holes between and
   after the sections get the fill value 0xFFFF (erased flash).  The
   records carry byte addresses (-byte), as flash programmers expect. */
-m3
-byte
-image
-fill 0xFFFF
-map flash.map

ROMS
{
  PAGE 0:
    FLASH: origin = 0, length = 0x1100, romwidth = 16, memwidth = 16,
           files = { flash.hex }
}

SECTIONS
{
  .text
  .const
}
