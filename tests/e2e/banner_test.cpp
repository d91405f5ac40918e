// The program starts and ends: the whole-run checks live with the driver.
#include <gtest/gtest.h>

#include "support/run_program.h"

TEST(Binary, StartsAndExits) {
  temp_dir dir;
  run_result result = run_coffhex(dir, {"-q"});
  EXPECT_GE(result.status, 0);
}
