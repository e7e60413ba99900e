// Input row converters. (To be written.)
#include "encoder/row_converters.h"

#include "handle/level.h"

namespace orvo {

void ConvertPlanar422(TCom3&) {}
void ConvertPlanar420(TCom3&) {}
void ConvertGrey(TCom3&) {}
void ConvertFromLowRing(TCom3&) {}

}  // namespace orvo
