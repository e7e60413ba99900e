// SPDX-License-Identifier: BSD-2-Clause
// The 16-bit lane arithmetic of the transforms: every sum and difference
// wraps modulo 2^16 and right shifts are arithmetic; samples are host bytes
// minus 128. The helpers have internal linkage, so a file built with
// instruction-set flags never lends its copy to the baseline code.
#pragma once

#include <cstdint>

namespace orvo::dsp {
namespace {

inline int16_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// The two lifting terms, each sum wrapped to 16 bits before the shift
// (coarse levels of hostile-looking pictures reach sums past 16 bits).
inline int16_t HalfSum(int32_t a, int32_t b) { return int16_t(Wrap16(a + b) >> 1); }
inline int16_t QuarterSum(int32_t a, int32_t b) { return int16_t(Wrap16(a + b + 2) >> 2); }

// A host byte as a sample, and a sample as a host byte (saturated to
// -128 .. 127, then 128 added).
inline int16_t SampleOf(uint8_t b) { return int16_t(int8_t(b ^ 0x80u)); }
inline uint8_t ByteOf(int16_t v) { return uint8_t((v < -128 ? -128 : v > 127 ? 127 : v) + 128); }
inline int8_t Saturate8(int16_t v) { return int8_t(v < -128 ? -128 : (v > 127 ? 127 : v)); }

}  // namespace
}  // namespace orvo::dsp
