// SPDX-License-Identifier: BSD-2-Clause
// The benchmark mode of the kernel test: every slot of the kernel table at
// every CPU level this processor has, on the inputs of the test's cases
// (support/kernel_cases.h) at the size of a 1920-pixel row (480 blocks,
// 240 tiles), filled like a textured picture's detail bands. Reports the
// time of one call and the blocks (or tiles) per second.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "dsp/kernels.h"
#include "support/kernel_cases.h"

namespace {

constexpr uint32_t kBlocks = 480, kTiles = 240;

void TimeSlot(benchmark::State& state, const orvo_test::SlotCase* slot, orvo::dsp::CpuLevel level) {
  std::mt19937 rng(3);
  const uint32_t count = slot->countsTiles ? kTiles : kBlocks;
  orvo_test::KernelCall call = slot->make(rng, count, orvo_test::Fill::kSmall);
  const orvo::dsp::Kernels& kernels = orvo::dsp::KernelsFor(level);
  for (auto _ : state) {
    call.run(kernels, call);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

const bool registered = [] {
  const orvo::dsp::CpuLevel top = orvo::dsp::HighestLevel(orvo::dsp::CpuFlags());
  for (const orvo_test::SlotCase& slot : orvo_test::SlotCases())
    for (uint32_t l = 0; l <= uint32_t(top); ++l) {
      const auto level = orvo::dsp::CpuLevel(l);
      benchmark::RegisterBenchmark((std::string(slot.name) + "/" + orvo::dsp::NameOfLevel(level)).c_str(), TimeSlot,
                                   &slot, level);
    }
  return true;
}();

}  // namespace
