/* crc_banks.cmd -- run in examples/ as:  coffhex prog.out crc_banks.cmd
   The two banks of two_banks.cmd, each with a CRC of the bank in its own
   last words, for a boot code that checks a bank before it jumps into it:
   a CRC-16 in the last word of bank 0, a CRC-32 in the last two words of
   bank 1.  The CRC is taken over the memory words as the target reads
   them, before they are split over the EPROMs. */
-i
-image
-zero
-fill 0xFFFF
-map crc_banks.map

ROMS
{
  PAGE 0:
    BANK0: origin = 0x0000, length = 0x8000, romwidth = 8, crc16 = 0x7FFF,
           files = { crc0_lo.hex, crc0_hi.hex }
    BANK1: origin = 0x8000, length = 0x8000, romwidth = 8, crc32 = 0xFFFE,
           files = { crc1_lo.hex, crc1_hi.hex }
}

SECTIONS
{
  .text
  .const
}
