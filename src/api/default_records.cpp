// SPDX-License-Identifier: BSD-2-Clause
#include "api/handle.h"

namespace orvo {

// exports.cpp copies these records before use, so callers never alter the originals.
const EncodeParams kDefaultEncodeParams = {nullptr, 0, 0, 0, 5, 0};
const DecodeParams kDefaultDecodeParams = {nullptr, 0, 0, 100, 100, 0, 0};

}  // namespace orvo
