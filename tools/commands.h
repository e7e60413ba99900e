// The subcommands of the orvo tool. Each returns the process exit code and
// throws ToolError for failures that end the run.
#pragma once

#include <cstdint>
#include <string>

namespace orvo::tool {

struct EncodeOptions {
  std::string input, output;
  uint32_t levels = 0;  // 0: DefaultLevels
  uint32_t gop = 1;
  bool interKind = false;
  uint32_t changeShift = 5;
  uint32_t rateDivisor = 1;
  double bpp = 0;  // 0: no cut
  bool quiet = false;
};

struct DecodeOptions {
  std::string input, output;
  uint32_t depth = 0;
  std::string format;  // "", "422", "420" or "mono"
  bool keepGoing = false;
  bool quiet = false;
};

struct TruncateOptions {
  std::string input, output;
  double bpp = 0;
  uint64_t bytes = 0;
  bool quiet = false;
};

struct DownscaleOptions {
  std::string input, output;
  uint32_t drop = 1;
  bool quiet = false;
};

struct InfoOptions {
  std::string input;
  bool json = false;
};

int RunEncode(const EncodeOptions& o);
int RunDecode(const DecodeOptions& o);
int RunTruncate(const TruncateOptions& o);
int RunDownscale(const DownscaleOptions& o);
int RunInfo(const InfoOptions& o);
int RunDemo();

// "orvo: warning: ..." on stderr.
void Warn(const std::string& text);

}  // namespace orvo::tool
