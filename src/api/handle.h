// SPDX-License-Identifier: BSD-2-Clause
// The object an OrvoCodec pointer names: a codec context and, for a
// transcoder handle, the transcoder's state.
#pragma once

#include <memory>

#include "context/codec_context.h"
#include "orvo/orvo.h"
#include "transcoder/transcoder.h"

namespace orvo {

struct Handle {
  CodecContext context;
  std::unique_ptr<Transcoder> transcoder;  // handles of DLL_OrvoCodecOpenDS only
};

inline Handle* HandleOf(OrvoCodec* codec) { return reinterpret_cast<Handle*>(codec); }
inline OrvoCodec* CodecOf(Handle* handle) { return reinterpret_cast<OrvoCodec*>(handle); }
// The context of an open handle, for the tests and benchmarks that drive the
// codec's parts directly.
inline CodecContext& ContextOf(OrvoCodec* codec) { return HandleOf(codec)->context; }

// The built-in parameter records; never written.
extern const EncodeParams kDefaultEncodeParams;
extern const DecodeParams kDefaultDecodeParams;

}  // namespace orvo
