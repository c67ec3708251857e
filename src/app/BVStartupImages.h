// BVStartupImages: the images the window's first picture draws (toolbar, tools, the quick-entry
// panel's frame, Today's rows), in the order the window asks for them, so they can be rendered
// on another thread while the window is built.
#pragma once

#include <QStringList>

namespace BVStartupImages {

// Names for platform::Image::named(). A name missing here is only rendered when first asked for.
const QStringList& firstPicture();

} // namespace BVStartupImages
