// The small program shipped as examples/prog.out, built in code.
#pragma once

#include "support/coff_writer.h"

coff_image example_program();
