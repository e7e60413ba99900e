/* SPDX-License-Identifier: BSD-2-Clause */
/* The public header must compile alone as C and keep the 24-, 28-, 12- and 52-byte record
 * sizes on 32-bit targets. */
#include "orvo/orvo.h"

typedef char frame_header_is_52_bytes[sizeof(FrameHeader) == 52 ? 1 : -1];
#if UINTPTR_MAX == 0xFFFFFFFFu
typedef char encode_params_is_24_bytes[sizeof(EncodeParams) == 24 ? 1 : -1];
typedef char decode_params_is_28_bytes[sizeof(DecodeParams) == 28 ? 1 : -1];
typedef char picture_desc_is_12_bytes[sizeof(PictureDesc) == 12 ? 1 : -1];
#endif

int main(void) {
  EncodeParams e;
  DecodeParams d;
  /* Called through C linkage: the defaults come back. */
  DLL_OrvoSetEncDefault(&e);
  DLL_OrvoSetDecDefault(&d);
  return (e.changeShift == 5 && d.reserved3 == 100 && DLL_OrvoCodecGetVersion(0) == -1) ? 0 : 1;
}
