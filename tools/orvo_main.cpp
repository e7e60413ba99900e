// The orvo command-line tool (first cut: `orvo demo` opens and closes a handle).
#include <cstdio>
#include <cstring>

#include "orvo/orvo.h"

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "demo") != 0) {
    std::fprintf(stderr, "usage: orvo demo\n");
    return 2;
  }
  FrameHeader h;
  std::memset(&h, 0, sizeof h);
  h.marker = ORVO_MARKER;
  h.totalSize = 52 + 2 * 320 * 240;
  h.checkByte = 36;
  h.flags = 5;
  h.width = 320;
  h.height = 240;
  int32_t status = 0;
  OrvoCodec* c = DLL_OrvoCodecOpenEx(&h, 0, &status);
  std::printf("orvo version 0x%02x: open 320x240 4:2:2, 5 levels: status %d\n", unsigned(DLL_OrvoCodecGetVersion(c)),
              int(status));
  DLL_OrvoCodecClose(c);
  std::printf("closed\n");
  return c ? 0 : 1;
}
