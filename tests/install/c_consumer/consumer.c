/* SPDX-License-Identifier: BSD-2-Clause */
/* Encodes a luma-only picture through the C interface, checks the frame's
 * checksum, decodes it and compares every sample. */
#include <orvo/orvo.h>
#include <stdio.h>
#include <string.h>

/* Builds a fixed pattern, encodes it from one hand-filled header and opens the decoder on the
   resulting frame itself. A failed stage prints a message and ends main with status 1. */
enum { kWidth = 64, kHeight = 48 };
static uint8_t picture[kWidth * kHeight], back[kWidth * kHeight], frame[ORVO_HEADER_BYTES + 9 * kWidth * kHeight];

int main(void) {
  /* The products bind before the XOR: at i = 65, column 1 and row 1, 3 ^ 5 gives 6. */
  for (int i = 0; i < kWidth * kHeight; ++i) picture[i] = (uint8_t)(i % kWidth * 3 ^ i / kWidth * 5);
  FrameHeader open;
  memset(&open, 0, sizeof open);
  open.marker = ORVO_MARKER;
  open.checkByte = ORVO_MIN_CHECK_BYTE;
  open.versionCode = ORVO_VERSION_CODE;
  open.totalSize = sizeof frame;
  open.flags = 3 | ORVO_FORMAT_GREY;
  open.width = kWidth, open.height = kHeight;
  FrameHeader head = open;
  head.flags |= ORVO_KIND_INTRA << ORVO_FLAG_KIND_SHIFT;
  /* Copies just the first 36 of the header's 52 bytes; the rest of the static buffer is still
     zero. */
  memcpy(frame, &head, 36);

  OrvoCodec *enc = DLL_OrvoCodecOpen(&open, 0); /* pitch 0: 64, the width */
  PictureDesc in = {{picture, NULL, NULL}}, out = {{back, NULL, NULL}};
  int32_t size = DLL_OrvoCodecEncode(enc, &in, frame, NULL);
  DLL_OrvoCodecClose(enc);
  /* A failed open is caught here too, since encoding on a null handle returns 0. */
  if (size == 0 || DLL_OrvoCodecTestCheckSum(frame) != ORVO_CHECKSUM_OK) return puts("encoding failed"), 1;
  OrvoCodec *dec = DLL_OrvoCodecOpen(frame, 0);
  int32_t read = DLL_OrvoCodecDecode(dec, &out, frame, NULL);
  DLL_OrvoCodecClose(dec);
  if (read == 0 || memcmp(picture, back, sizeof picture)) return puts("the picture did not come back"), 1;
  printf("orvo %s: %dx%d luma in %d bytes, every sample back\n", ORVO_VERSION_STRING, kWidth, kHeight, size);
  return 0;
}
