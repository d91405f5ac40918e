/* default_map.cmd -- run in examples/ as:  coffhex prog.out default_map.cmd
   No ROMS or SECTIONS: every initialized section is converted into the two
   default ranges (page 0 and page 1, each two 8-bit files for the 16-bit
   memory), in Extended Tektronix format, with a map of the translation. */
-x
-map default.map
