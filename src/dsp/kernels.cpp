// SPDX-License-Identifier: BSD-2-Clause
#include "dsp/kernels.h"

#include <cstring>

#include "dsp/portable/portable_kernels.h"
#if defined(ORVO_ARCH_X86)
#include "dsp/x86/x86_kernels.h"
#endif

namespace orvo::dsp {

namespace {

Kernels PortableKernels() {
  Kernels k{};
  k.convert422 = Convert422Portable;
  k.convert420 = Convert420Portable;
  k.convertGrey = ConvertGreyPortable;
  k.liftVertical = LiftVerticalPortable;
  k.liftHorizontal = LiftHorizontalPortable;
  k.packTiles = PackTilesPortable;
  k.packLowTiles = PackLowTilesPortable;
  k.storeReducedLuma = StoreReducedLumaPortable;
  k.gradeTiles = GradeTilesPortable;
  k.unpackTiles = UnpackTilesPortable;
  k.unpackLowTiles = UnpackLowTilesPortable;
  k.rebuildRow = RebuildRowPortable;
  k.inverseVertical = InverseVerticalPortable;
  k.outputRows = OutputRowsPortable;
  return k;
}

// The table of `level` on this processor: the portable kernels, then the
// vector versions of every level up to `level` that the processor has.
Kernels BuildTable(CpuLevel level) {
  Kernels k = PortableKernels();
  const CpuLevel top = HighestLevel(CpuFlags() & FlagsOfLevel(level));
#if defined(ORVO_ARCH_X86)
  if (top >= CpuLevel::kSse2) AddSse2Kernels(k);
  if (top >= CpuLevel::kAvx2) AddAvx2Kernels(k);
#else
  (void)top;
#endif
  return k;
}

struct Tables {
  Kernels level[kCpuLevelCount];
  Tables() {
    for (uint32_t l = 0; l < kCpuLevelCount; ++l) level[l] = BuildTable(CpuLevel(l));
  }
};

const Tables& AllTables() {
  static const Tables tables;  // built once, on first use, by whichever thread comes first
  return tables;
}

}  // namespace

const Kernels& KernelsFor(CpuLevel level) { return AllTables().level[uint32_t(level) % kCpuLevelCount]; }

const Kernels& ChosenKernels() { return KernelsFor(ChosenLevel()); }

bool AllSlotsFilled(const Kernels& kernels) {
  // Every member is a function pointer of the same size.
  using Slot = void (*)();
  static_assert(sizeof(Kernels) % sizeof(Slot) == 0, "the table holds only function pointers");
  Slot slots[sizeof(Kernels) / sizeof(Slot)];
  std::memcpy(slots, &kernels, sizeof slots);
  for (Slot s : slots)
    if (s == nullptr) return false;
  return true;
}

}  // namespace orvo::dsp
