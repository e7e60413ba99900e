// TCom3: one wavelet level of a handle's chain. Chain operations are called
// on the coarsest level; each level does its share and hands the call on to
// its finer neighbour (`next`).
//
// Memory: offsets are in 4-byte units, added (times 4) to a coefficient plane
// or to the handle's row memory. Coefficient planes and row memory are
// accessed byte-wise (memcpy helpers in common/bytes.h) or as int16 rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handle/video.h"

namespace orvo {

// Coefficient categories of the trit-plane areas, in storage order.
enum Category : uint32_t {
  kHL_Y = 0,
  kLH_Y = 1,
  kHH_Y = 2,
  kHL_UV = 3,
  kLH_UV = 4,
  kHH_UV = 5,
  kLL_Y = 6,
  kLL_UV = 7,
};

class TCom3 {
 public:
  using RowConverter = void (*)(TCom3& level);
  using OutputConverter = void (*)(TCom3& level);
  using GroupKernel = void (TCom3::*)(int32_t k);

  TCom3(TVideo* owner, uint32_t levelIndex, uint32_t levelDepth, uint32_t pitch, uint32_t width,
        uint32_t height, TCom3* next);
  virtual ~TCom3();
  TCom3(const TCom3&) = delete;
  TCom3& operator=(const TCom3&) = delete;

  // Memory plans (handle/level_plan.cpp). Return the running total in units.
  virtual uint64_t PlanPlane(uint64_t offset);
  virtual uint64_t PlanRows(uint64_t offset);
  virtual uint8_t* GetBlockMap();
  // Block maps (coding/block_map.cpp).
  virtual uint8_t* BuildBlockMaps(bool encoding);
  // Packing masks (encoder/trit_packing.cpp).
  virtual uint32_t CollectPlaneMask();
  // Forward transform (encoder/forward_transform.cpp).
  virtual void TransformPicture();
  // Per-frame setup (handle/level_setup.cpp). Returns 1.
  virtual int32_t SetupEncode(const PictureDesc* picture, int32_t unused);
  virtual void AdvanceRowGroup();
  virtual void AdvanceTwoRowGroups();
  // rows[0..4]: five LowRing rows of this level for the coarser level's pull.
  virtual void GetLowRows(int16_t* rows[5]);
  // Trit-plane packing (encoder/trit_packing.cpp).
  virtual void PackCoarsestGroup(int32_t k);
  virtual void PackGroup(int32_t k);
  virtual void StoreReducedLuma(int32_t k);
  // Block map code (coding/block_map.cpp).
  virtual uint32_t EncodeBlockMap();
  // Trit-plane encoder passes (coding/low_pass.cpp, coding/detail_pass.cpp).
  virtual int32_t EncodeLowPass(int32_t n);
  virtual uint32_t EncodeDetailPass(int32_t i);
  virtual void TransformRowGroup();
  // Inverse transform (decoder/inverse_transform.cpp).
  virtual int32_t ReconstructPicture();
  virtual int32_t SetupDecode(const PictureDesc* picture);
  virtual void AdvanceInverse();
  virtual void TakeLowRows();
  // targets[0..3]: the LowRing rows that receive the coarser level's rows.
  // A null entry means the row is not kept.
  virtual void GetLowRowTargets(int16_t* targets[4]);
  virtual uint32_t DecodeBlockMap();
  // Trit-plane decoder (coding/low_pass.cpp, coding/detail_pass.cpp).
  virtual int32_t PrepareLowAreas(uint32_t interModeArg);
  virtual int32_t PrepareDetailAreas(uint32_t interModeArg);
  virtual uint32_t DecodeLowPass(int32_t n);
  virtual uint32_t DecodeDetailPass(int32_t i);
  virtual int32_t ReconstructRows();
  virtual void UnpackCoarsestGroup(int32_t k);
  virtual void UnpackGroup(int32_t k);

  // ---- Geometry helpers -------------------------------------------------
  bool IsCoarsest() const { return levelIndex == 0; }
  bool IsFinest() const { return next == nullptr; }
  // SampleBlocks per level row: 2 * ceil(width / 8).
  uint32_t Blocks() const { return 2 * ((width + 7) / 8); }
  // Tiles per row group: ceil(width / 8).
  uint32_t TilesAcross() const { return (width + 7) / 8; }
  // Row groups of the level: ceil(height / 8).
  uint32_t RowGroups() const { return (height + 7) / 8; }
  // The level's row area (RowBlocks, then DetailStaging) in the row memory.
  uint8_t* RowArea() const { return owner->rowMemory + 4 * size_t(rowAreaOffset); }
  int16_t* RowBlock(uint32_t block, uint32_t vector) const {
    return reinterpret_cast<int16_t*>(RowArea()) + 48 * size_t(block) + 8 * vector;
  }
  int16_t* Staging(uint32_t block) const {
    return reinterpret_cast<int16_t*>(RowArea() + 112 * (size_t(Blocks()) + 1)) + 48 * size_t(block);
  }
  // LowRing row j (mod 8); each row is 32 * ceil(width / 16) bytes.
  size_t LowRingRowBytes() const { return 32 * ((size_t(width) + 15) / 16); }
  int16_t* LowRingRow(int32_t j) const {
    return reinterpret_cast<int16_t*>(owner->rowMemory + 4 * size_t(lowRingOffset) +
                                      LowRingRowBytes() * size_t(j & 7));
  }
  // Detail area j (0..5) of a coefficient plane; LL areas of the coarsest level.
  uint8_t* DetailArea(uint8_t* plane, uint32_t j) const {
    return plane + 4 * size_t(detailOffset) + size_t(areaBytes) * j;
  }
  uint8_t* LowArea(uint8_t* plane, uint32_t j) const {
    return plane + 4 * size_t(llOffset) + size_t(areaBytes) * j;
  }
  // ReducedLuma of the finest level: rows 4e + 4 bytes apart.
  uint8_t* ReducedLuma(uint8_t* plane) const { return plane + 4 * size_t(reducedLumaOffset); }
  size_t ReducedLumaStride() const { return 4 * size_t(TilesAcross()) + 4; }
  // BlockMap: rows (ceil(width / 8) + 1) & ~1 bytes apart.
  size_t BlockMapStride() const { return (size_t(TilesAcross()) + 1) & ~size_t(1); }

  // ---- Fields -----------------------------------------------------------
  TVideo* owner;
  RowConverter rowConverter = nullptr;
  OutputConverter outputConverter = nullptr;
  GroupKernel packKernel = nullptr;
  GroupKernel unpackKernel = nullptr;
  uint32_t pitch;
  uint16_t categoryMasks[8] = {};
  uint32_t planeMask = 0;
  uint32_t planeCategories[8] = {};
  uint64_t detailOffset = 0;
  uint64_t reducedLumaOffset = 0;
  uint64_t llOffset = 0;
  uint64_t blockMapOffset = 0;
  uint64_t rowAreaOffset = 0;
  int32_t rowCounter = 0;
  uint32_t levelIndex;
  uint32_t levelDepth;
  uint32_t width;
  uint32_t height;
  uint64_t areaBytes;
  uint64_t lowRingOffset = 0;
  TCom3* next;
};

}  // namespace orvo
