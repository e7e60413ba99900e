// SPDX-License-Identifier: BSD-2-Clause
// The subcommands of the orvo tool. Each returns the process exit code and
// throws ToolError for failures that end the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvo::tool {

struct EncodeOptions {
  std::string input, output;
  std::string container;  // "", or a --container value (container_format.h)
  uint32_t levels = 0;  // 0: DefaultLevels
  uint32_t gop = 1;
  bool interKind = false;
  uint32_t changeShift = 5;
  uint32_t rateDivisor = 1;
  double bpp = 0;  // 0: no cut
  bool quiet = false;
  size_t threads = 1;
};

// Largest picture the commands that decode or rewrite frames take by
// default (--max-pixels): 8192x8192.
inline constexpr uint64_t kDefaultMaxPixels = uint64_t(8192) * 8192;

// What decode, truncate and downscale share: how they treat damage and how
// large a picture they take.
struct StreamOptions {
  bool keepGoing = false;
  uint64_t maxPixels = kDefaultMaxPixels;
  bool quiet = false;
  size_t threads = 1;
};

struct DecodeOptions : StreamOptions {
  std::string input, output;
  uint32_t depth = 0;
  std::string format;  // "", "422", "420" or "mono"
  uint64_t start = 0;   // the first frame written
  uint64_t frames = 0;  // frames written from it; 0: all
};

struct TruncateOptions : StreamOptions {
  std::string input, output;
  std::string container;
  double bpp = 0;
  uint64_t bytes = 0;
};

struct DownscaleOptions : StreamOptions {
  std::string input, output;
  std::string container;
  uint32_t drop = 1;
};

// mux: a stream into a container; demux: a container's frames into a bare stream.
struct MuxOptions : StreamOptions {
  std::string input, output;
  std::string container;
};

struct InfoOptions {
  std::string input;
  bool json = false;
  uint64_t maxPixels = kDefaultMaxPixels;
  size_t threads = 1;
};

int RunEncode(const EncodeOptions& o);
int RunDecode(const DecodeOptions& o);
int RunTruncate(const TruncateOptions& o);
int RunDownscale(const DownscaleOptions& o);
int RunInfo(const InfoOptions& o);
int RunMux(const MuxOptions& o);
int RunDemux(const MuxOptions& o);
int RunDemo();

}  // namespace orvo::tool
