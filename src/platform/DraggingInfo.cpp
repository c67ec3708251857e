// Dragging information and the operation bits' mapping onto Qt's drop actions.
#include "platform/DraggingInfo.h"

#include "platform/View.h"

namespace platform {

Qt::DropActions dropActionsForOperations(uint32_t operations)
{
    Qt::DropActions actions;
    if (operations & DragOperationCopy)
        actions |= Qt::CopyAction;
    if (operations & DragOperationLink)
        actions |= Qt::LinkAction;
    if (operations & (DragOperationGeneric | DragOperationPrivate | DragOperationMove))
        actions |= Qt::MoveAction;
    // Generic leaves the choice to the target: it may take a copy too.
    if (operations & DragOperationGeneric)
        actions |= Qt::CopyAction;
    return actions;
}

uint32_t operationsForDropActions(Qt::DropActions actions)
{
    uint32_t operations = DragOperationNone;
    if (actions & Qt::CopyAction)
        operations |= DragOperationCopy;
    if (actions & Qt::LinkAction)
        operations |= DragOperationLink;
    if (actions & Qt::MoveAction)
        operations |= DragOperationGeneric | DragOperationMove;
    return operations;
}

DraggingInfo::DraggingInfo(const QPointF& locationInWindow, const QMimeData* data, View* source,
                           uint32_t sourceOperationMask)
    : location_(locationInWindow)
    , data_(data)
    , source_(source)
    , mask_(sourceOperationMask)
{
}

} // namespace platform
