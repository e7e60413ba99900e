// SPDX-License-Identifier: BSD-2-Clause
// AVIOContexts over the tool's input and output files.
#include "libav_io.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <cstdio>
#include <new>
#include <utility>

namespace orvo::tool {
namespace {

constexpr int kBufferBytes = 1 << 16;

unsigned char* NewBuffer() {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  if (!buffer) throw std::bad_alloc();
  return buffer;
}

}  // namespace

AvioContext::AvioContext(SeekableBytes& in) : in_(&in), seekable_(in.Seekable()) {
  unsigned char* buffer = NewBuffer();
  ctx_ = avio_alloc_context(buffer, kBufferBytes, 0, this, Read, nullptr, seekable_ ? Seek : nullptr);
  if (!ctx_) {
    av_free(buffer);
    throw std::bad_alloc();
  }
  ctx_->seekable = seekable_ ? AVIO_SEEKABLE_NORMAL : 0;
}

AvioContext::AvioContext(OutputFile& out) : out_(&out), seekable_(out.Seekable()) {
  unsigned char* buffer = NewBuffer();
  ctx_ = avio_alloc_context(buffer, kBufferBytes, 1, this, nullptr, Write, seekable_ ? Seek : nullptr);
  if (!ctx_) {
    av_free(buffer);
    throw std::bad_alloc();
  }
  ctx_->seekable = seekable_ ? AVIO_SEEKABLE_NORMAL : 0;
}

AvioContext::~AvioContext() {
  if (!ctx_) return;
  av_freep(&ctx_->buffer);
  avio_context_free(&ctx_);
}

void AvioContext::Rethrow() {
  if (std::exception_ptr e = std::exchange(error_, nullptr)) std::rethrow_exception(e);
}

int AvioContext::Read(void* opaque, uint8_t* data, int size) {
  auto* self = static_cast<AvioContext*>(opaque);
  try {
    const size_t got = self->in_->Read(data, size_t(size));
    return got == 0 ? AVERROR_EOF : int(got);
  } catch (...) {
    self->error_ = std::current_exception();
    return AVERROR(EIO);
  }
}

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int AvioContext::Write(void* opaque, const uint8_t* data, int size) {
#else
int AvioContext::Write(void* opaque, uint8_t* data, int size) {
#endif
  auto* self = static_cast<AvioContext*>(opaque);
  try {
    self->out_->Write(data, size_t(size));
    return size;
  } catch (...) {
    self->error_ = std::current_exception();
    return AVERROR(EIO);
  }
}

int64_t AvioContext::Seek(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<AvioContext*>(opaque);
  try {
    whence &= ~AVSEEK_FORCE;
    if (self->in_) {
      SeekableBytes& in = *self->in_;
      if (whence == AVSEEK_SIZE) return in.Size() >= 0 ? in.Size() : AVERROR(ENOSYS);
      const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(in.Position()) : in.Size();
      if (base < 0 || offset < -base) return AVERROR(EINVAL);
      return in.Seek(uint64_t(base + offset)) ? base + offset : AVERROR(EIO);
    }
    OutputFile& out = *self->out_;
    if (whence == AVSEEK_SIZE || whence == SEEK_END) return AVERROR(ENOSYS);
    const int64_t base = whence == SEEK_SET ? 0 : int64_t(out.Position());
    if (offset < -base) return AVERROR(EINVAL);
    out.Seek(uint64_t(base + offset));
    return base + offset;
  } catch (...) {
    self->error_ = std::current_exception();
    return AVERROR(EIO);
  }
}

}  // namespace orvo::tool
