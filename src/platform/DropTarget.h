// DropTarget: what a view hears of drags over it, from entering to the drop, and the
// registration that maps Qt's drag events of a view onto it.
#pragma once

#include "platform/DraggingInfo.h"

#include <QStringList>

namespace platform {

class View;

class DropTarget {
public:
    virtual ~DropTarget() = default;

    // The DragOperation the target would perform; none refuses the drag there.
    virtual uint32_t draggingEntered(const DraggingInfo&) { return DragOperationNone; }
    virtual uint32_t draggingUpdated(const DraggingInfo&) { return DragOperationNone; }
    virtual void draggingExited() {}
    // The drop: prepare may still refuse it, perform does it; conclude follows a success.
    virtual bool prepareForDragOperation(const DraggingInfo&) { return true; }
    virtual bool performDragOperation(const DraggingInfo&) { return false; }
    virtual void concludeDragOperation(const DraggingInfo&) {}
    // Qt reports a drag only when the pointer moves; the answer is kept for the Mac's meaning.
    virtual bool wantsPeriodicDraggingUpdates() { return false; }

    // Makes `view` accept drags that carry one of the MIME `types`, reporting them to
    // `target`, which must live as long as the view (usually the view itself).
    static void registerForDraggedTypes(View* view, DropTarget* target,
                                        const QStringList& types);
};

} // namespace platform
