// A watch on paints that ask for the next paint, which at idle burn a core.
#pragma once

#include <cstdint>

namespace platform {

// How often, since the process began, views asked to be redrawn: setters that change nothing
// must not add to it.
int64_t displayRequests();

// How often, since the process began, a view asked to be redrawn (setNeedsDisplay,
// setNeedsDisplayInRect) while a view of the same thread was drawing. Drawing must never change
// state that causes drawing, so this stays 0; tests and the test probe read it.
int64_t displayRequestsWhileDrawing();

} // namespace platform
