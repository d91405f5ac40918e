// The small program shipped as examples/prog.out, built in code.
#pragma once

#include "support/coff_writer.h"

coff_image example_program();

// The file shipped as examples/word.out, from which the format samples of
// the documentation are made: the one word 0x1234 at address 0x0100.
coff_image sample_word_program();
