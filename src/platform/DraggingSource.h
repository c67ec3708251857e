// DraggingSource: what a view that starts a drag hears of its dragging session.
#pragma once

#include <QPointF>

#include <cstdint>

namespace platform {

class DraggingSource {
public:
    // Where the drag is dropped: inside this application or in another one.
    enum class Context { WithinApplication, OutsideApplication };

    virtual ~DraggingSource() = default;
    // The DragOperation bits allowed in that context.
    virtual uint32_t sourceOperationMaskForDraggingContext(Context context) = 0;
    // Points are on the screen.
    virtual void draggingSessionWillBeginAtPoint(const QPointF&) {}
    // `operation` is the DragOperation the drop performed; none when it failed or was cancelled.
    virtual void draggingSessionEndedAtPoint(const QPointF&, uint32_t) {}
};

} // namespace platform
