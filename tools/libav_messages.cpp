// SPDX-License-Identifier: BSD-2-Clause
// libavformat's log, kept per thread and context.
#include "libav_messages.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <map>
#include <mutex>

#include "y4m.h"

namespace orvo::tool {
namespace {

// Collects, per thread, the first error line libav logs for a context and joins it to the text of
// an error code. KeepErrors fills the map once KeepLibavLog has installed it as the log callback,
// and LibavErrorText reads it on the same thread. An entry stays until ClearLibavErrors erases it,
// so clear a context's address before it is used again.
thread_local std::map<const void*, std::string> t_errors;

extern "C" void KeepErrors(void* context, int level, const char* format, va_list args) {
  // Graver messages have lower levels, so warnings and below are dropped. A context that already
  // has an entry keeps its first error.
  if (level > AV_LOG_ERROR || t_errors.count(context)) return;
  char line[512];
  int prefix = 0;  // no "[matroska,webm @ 0x...]"
  av_log_format_line2(nullptr, level, format, args, line, sizeof line, &prefix);
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.')) text.pop_back();
  t_errors[context] = EscapeText(text);  // it may quote bytes of the file
}

}  // namespace

void KeepLibavLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(KeepErrors); });
}

void ClearLibavErrors(const void* context) { t_errors.erase(context); }

std::string LoggedLibavError(const void* context) {
  auto it = t_errors.find(context);
  return it == t_errors.end() ? "" : it->second;
}

std::string LibavErrorText(int code, const void* context) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  std::string message = text;
  if (std::string logged = LoggedLibavError(context); !logged.empty() && logged != message) message += " (" + logged + ")";
  return message;
}

}  // namespace orvo::tool
