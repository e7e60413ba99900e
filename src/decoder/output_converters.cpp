// Output row converters. (To be written.)
#include "decoder/output_converters.h"

#include "handle/level.h"

namespace orvo {

void PassToFinerLevel(TCom3&) {}
void OutputPlanar422(TCom3&) {}
void OutputPlanar420(TCom3&) {}
void OutputGrey(TCom3&) {}

}  // namespace orvo
