// Output converters of the inverse transform: each performs the vertical
// inverse step on the level row and disposes of the rows 4c-2 .. 4c+1.
#pragma once

namespace orvo {

class TCom3;

// Every level above the output level: hand the rows to the finer level.
void PassToFinerLevel(TCom3& level);
// The output level: write the host picture.
void OutputPlanar422(TCom3& level);
void OutputPlanar420(TCom3& level);
void OutputGrey(TCom3& level);

}  // namespace orvo
