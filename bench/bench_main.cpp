// SPDX-License-Identifier: BSD-2-Clause
// main() of the benchmarks: the CPU level from ORVO_CPU, then Google
// Benchmark's command line.
#include <benchmark/benchmark.h>

#include "support/cpu_level.h"

int main(int argc, char** argv) {
  if (!orvo_test::ApplyCpuLevelFromEnvironment()) return 2;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
