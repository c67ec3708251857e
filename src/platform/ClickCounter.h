// Counts clicks the way the Mac platform does: a press of the same button close enough in time
// and place to the previous one continues its series (2 = double click, 3 = triple click, ...).
#pragma once

#include <QPointF>
#include <Qt>

#include <cstdint>

namespace platform {

class ClickCounter {
public:
    // Records a press and answers its click count. globalPosition in screen pixels, timestamp in
    // milliseconds (as the window system stamps input events). The interval and distance are the
    // desktop's double-click settings.
    static int64_t countPress(Qt::MouseButton button, const QPointF& globalPosition,
                              uint64_t timestamp);
    // True when the last recorded press was this one (the same button and time stamp): Qt may
    // report one physical press twice, as a press and as a double click.
    static bool isLastPress(Qt::MouseButton button, uint64_t timestamp);
    // The count of the last recorded press; releases and drags carry it.
    static int64_t lastCount();
    // Forgets the series (tests).
    static void reset();
};

} // namespace platform
