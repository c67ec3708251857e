// Whether two images are the same picture, for setters that redraw only on a change.
#pragma once

#include "platform/Image.h"

namespace platform {

// The same size and the very same shared bitmaps: an image named twice is the same; a freshly
// tinted or rendered copy is not, whatever its pixels (comparing pixels would cost more than
// the redraw it saves).
bool isSameImage(const Image& a, const Image& b);

} // namespace platform
