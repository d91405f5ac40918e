/* two_banks.cmd -- run in examples/ as:  coffhex prog.out two_banks.cmd
   Two banks of 32K words, each on two 8-bit EPROMs. */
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
