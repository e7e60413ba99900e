// Row converters of the forward transform: each produces, for the level's
// row counter a, the vertical outputs low(4a-2), high(4a-1), low(4a),
// high(4a+1) in vectors 1 to 4 of the level's RowBlocks.
#pragma once

namespace orvo {

class TCom3;

// Finest level: read the host picture.
void ConvertPlanar422(TCom3& level);
void ConvertPlanar420(TCom3& level);
void ConvertGrey(TCom3& level);
// Every coarser level: pull LL rows from the finer level's LowRing.
void ConvertFromLowRing(TCom3& level);

}  // namespace orvo
