// SPDX-License-Identifier: BSD-2-Clause
// The rules one frame of a .orvo stream must meet, whatever reads it: a
// header that starts a frame, a plausible size, header fields that hold only
// values an orvo encoder or transcoder writes (the payload checksum cannot
// see them), a checksum that holds, and agreement with the stream's header.
// Every function returns an empty text when the rule holds and otherwise
// says, in a few words, what is wrong. Needs orvo.hpp and the standard
// library only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "orvo/orvo.hpp"

namespace orvo::tool {

// Whether the first 52 bytes of an input look like a frame header at all (its
// marker or its magic): an input without either is not an orvo stream.
bool LooksLikeStream(std::span<const uint8_t> bytes);

// totalSize outside what a frame of this header's picture can hold, or a
// picture above maxPixels (0: no limit).
std::string SizeFault(const FrameHeader& h, uint64_t maxPixels);

// Header fields outside the checksum that hold values no orvo encoder or
// transcoder writes, or that contradict each other.
std::string HeaderFault(const FrameHeader& h);

// HeaderFault, then the checksum of a whole frame (its totalSize bytes).
std::string FrameFault(std::span<const uint8_t> frame);

// Whether a whole frame's checksum holds (a frame that carries none fails).
bool ChecksumHolds(std::span<const uint8_t> frame);

// The first field every frame of a stream repeats in which h differs from
// the stream's header.
std::string Disagreement(const FrameHeader& h, const FrameHeader& stream);

}  // namespace orvo::tool
