/* SPDX-License-Identifier: BSD-2-Clause */
/* The C interface alone: encodes the first picture of a Y4M file (8-bit 4:2:2, 4:2:0 of even height,
 * or mono), decodes the frame and checks that every sample comes back.
 *   y4m_round_trip still.y4m */
#include <orvo/orvo.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int Fail(const char *what) {
  fprintf(stderr, "y4m_round_trip: %s\n", what);
  return 1;
}

int main(int argc, char **argv) {
  char line[512];
  FILE *f = argc == 2 ? fopen(argv[1], "rb") : NULL;
  if (!f || !fgets(line, sizeof line, f) || strncmp(line, "YUV4MPEG2 ", 10)) return Fail("usage: y4m_round_trip still.y4m");
  const char *wTag = strstr(line, " W"), *hTag = strstr(line, " H"), *cTag = strstr(line, " C");
  long w = wTag ? atol(wTag + 2) : 0, h = hTag ? atol(hTag + 2) : 0;
  char tag[16] = "420", key[20]; /* no C tag means 4:2:0 */
  if (cTag) sscanf(cTag + 2, "%15s", tag);
  snprintf(key, sizeof key, " %s ", tag);
  uint32_t format = strstr(" 420 420jpeg 420mpeg2 420paldv ", key) ? ORVO_FORMAT_420
                    : !strcmp(tag, "422") ? ORVO_FORMAT_422 : !strcmp(tag, "mono") ? ORVO_FORMAT_GREY : 1;
  if (w < 1 || h < 1 || w > 4096 || h > 4096 || format == 1 || (format == ORVO_FORMAT_420 && h % 2))
    return Fail("takes 8-bit 4:2:2, 4:2:0 of even height or mono up to 4096x4096 (orvo.hpp takes every size)");
  if (!fgets(line, sizeof line, f) || strncmp(line, "FRAME", 5)) return Fail("no FRAME after the header");

  /* The codec's layout for pitch 0 at open: luma lines (w + 15) & ~15 bytes apart, chroma lines half as
   * far, each read in whole groups of 8 pixels; the bytes past the width repeat the last pixel. */
  long pitch = (w + 15) & ~15L, cw = format == ORVO_FORMAT_GREY ? 0 : (w + 1) / 2;
  long ch = format == ORVO_FORMAT_420 ? h / 2 : format == ORVO_FORMAT_422 ? h : 0;
  size_t bytes = (size_t)(pitch * h + pitch * ch);
  uint8_t *in = calloc(bytes, 1), *out = calloc(bytes, 1);
  PictureDesc pic = {{in, in + pitch * h, in + pitch * h + pitch / 2 * ch}};
  PictureDesc back = {{out, out + pitch * h, out + pitch * h + pitch / 2 * ch}};
  for (int p = 0; p < 3; ++p) {
    long cols = p ? cw : w, lines = p ? ch : h, step = p ? pitch / 2 : pitch;
    for (long l = 0; l < lines; ++l) {
      uint8_t *row = pic.planes[p] + l * step;
      if (fread(row, 1, (size_t)cols, f) != (size_t)cols) return Fail("the picture is cut short");
      memset(row + cols, row[cols - 1], (size_t)(step - cols));
    }
  }
  fclose(f);

  /* The opening header: levels as the tool picks them, the capacity for any frame of the size. */
  uint32_t levels = 1, side = (uint32_t)(w < h ? w : h);
  while (levels < 6 && ((side + (1u << levels) - 1) >> levels) >= 16) ++levels;
  FrameHeader open = {0};
  open.marker = ORVO_MARKER;
  open.checkByte = ORVO_MIN_CHECK_BYTE;
  open.versionCode = ORVO_VERSION_CODE;
  open.totalSize = (uint32_t)(ORVO_HEADER_BYTES + 9 * w * h + 4096); /* 1.5 times a budget of 6 bytes a pixel */
  open.flags = levels | format;
  open.width = (uint16_t)w, open.height = (uint16_t)h;
  uint8_t *frame = calloc(open.totalSize, 1);
  FrameHeader head = open; /* bytes 0-35 of every frame: the opening header's, with the frame kind */
  head.flags |= ORVO_KIND_INTRA << ORVO_FLAG_KIND_SHIFT;
  memcpy(frame, &head, 36);

  OrvoCodec *enc = DLL_OrvoCodecOpen(&open, 0);
  int32_t size = DLL_OrvoCodecEncode(enc, &pic, frame, NULL);
  DLL_OrvoCodecClose(enc);
  if (size == 0) return Fail("encoding failed");
  OrvoCodec *dec = DLL_OrvoCodecOpen(frame, 0); /* the first frame's header opens the decoder */
  int32_t read = DLL_OrvoCodecDecode(dec, &back, frame, NULL);
  DLL_OrvoCodecClose(dec);
  if (read == 0) return Fail("decoding failed");
  for (int p = 0; p < 3; ++p)
    for (long l = 0, step = p ? pitch / 2 : pitch; l < (p ? ch : h); ++l)
      if (memcmp(pic.planes[p] + l * step, back.planes[p] + l * step, (size_t)(p ? cw : w)))
        return Fail("the decoded picture differs");
  printf("%ldx%ld, %u levels: %d bytes (%.2f bits per pixel), every sample back\n", w, h, (unsigned)levels, size,
         8.0 * size / (double)(w * h));
  free(in), free(out), free(frame);
  return 0;
}
