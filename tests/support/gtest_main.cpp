// SPDX-License-Identifier: BSD-2-Clause
// main() of the test programs: the CPU level from ORVO_CPU, then the tests.
#include <gtest/gtest.h>

#include "support/cpu_level.h"

int main(int argc, char** argv) {
  if (!orvo_test::ApplyCpuLevelFromEnvironment()) return 2;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
