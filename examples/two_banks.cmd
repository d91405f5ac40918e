/* two_banks.cmd -- run in examples/ as:  coffhex prog.out two_banks.cmd
   Program memory of 64K words in two banks of 32K words, at 0x0000 and
   0x8000.  Each bank is held by two 8-bit EPROMs of 32K bytes side by
   side: one takes the low byte of every word, the other the high byte.
   Every word of both banks is written (-image); unused words are 0xFFFF,
   the erased state of an EPROM; each file's addresses start at 0, as the
   programmer counts them in one device (-zero).  Only the program goes
   into the EPROMs: the initialized data of page 1 are left out. */
-i
-image
-zero
-fill 0xFFFF
-map banks.map

ROMS
{
  PAGE 0:
    BANK0: origin = 0x0000, length = 0x8000, romwidth = 8,
           files = { bank0_lo.hex, bank0_hi.hex }
    BANK1: origin = 0x8000, length = 0x8000, romwidth = 8,
           files = { bank1_lo.hex, bank1_hi.hex }
}

SECTIONS
{
  .text
  .const
}
