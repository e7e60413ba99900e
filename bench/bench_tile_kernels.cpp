// The tile kernels one against the other: packing sixteen coefficients into
// a TritTile and decoding a tile back, portable and SSE2, on coefficients of
// a textured picture's detail bands (mostly small, some zero tiles).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "common/cpu_features.h"
#include "decoder/decode_tile.h"
#include "encoder/pack_tile.h"

namespace {

// Packs or decodes 4096 tiles per iteration through a function pointer, so the portable and SSE2
// kernels run in the same loop on the same data. Each tile is sixteen coefficients on one side and
// 32 bytes on the other.
constexpr size_t kTiles = 4096;

// The fixed seed gives each benchmark the same values. Tiles 0, 4, 8 and so on are zero, 1024 in
// all; the rest hold -30 to 30, since rng() % 61 is 0 to 60 and becomes an int before 30 is
// subtracted.
std::vector<int16_t> Coefficients() {
  std::mt19937 rng(3);
  std::vector<int16_t> c(16 * kTiles);
  for (size_t t = 0; t < kTiles; ++t)
    for (size_t i = 0; i < 16; ++i) c[16 * t + i] = t % 4 == 0 ? 0 : int16_t(int(rng() % 61) - 30);
  return c;
}

void Pack(benchmark::State& state, orvo::PackTileFn pack) {
  const std::vector<int16_t> c = Coefficients();
  std::vector<uint8_t> tiles(32 * kTiles);
  for (auto _ : state) {
    uint32_t masks = 0;
    for (size_t t = 0; t < kTiles; ++t) masks |= pack(&c[16 * t], &c[16 * t + 8], false, &tiles[32 * t]);
    benchmark::DoNotOptimize(masks);
  }
  state.counters["Mtiles/s"] = benchmark::Counter(double(kTiles) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void Decode(benchmark::State& state, orvo::DecodeTileFn decode) {
  const std::vector<int16_t> c = Coefficients();
  std::vector<uint8_t> tiles(32 * kTiles);
  // The portable packer makes the input for either decoder, before timing starts.
  for (size_t t = 0; t < kTiles; ++t) orvo::PackTilePortable(&c[16 * t], &c[16 * t + 8], false, &tiles[32 * t]);
  std::vector<int16_t> values(16 * kTiles);
  for (auto _ : state) {
    for (size_t t = 0; t < kTiles; ++t) decode(&tiles[32 * t], 0, &values[16 * t]);
    benchmark::DoNotOptimize(values.data());
  }
  state.counters["Mtiles/s"] = benchmark::Counter(double(kTiles) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(Pack, portable, orvo::PackTilePortable);
BENCHMARK_CAPTURE(Decode, portable, orvo::DecodeTilePortable);
#if defined(__x86_64__) || defined(__i386__)
BENCHMARK_CAPTURE(Pack, sse2, orvo::PackTileSse2);
BENCHMARK_CAPTURE(Decode, sse2, orvo::DecodeTileSse2);
#endif

}  // namespace

// This defines main(), so it cannot share a program with bench_main.cpp.
BENCHMARK_MAIN();
