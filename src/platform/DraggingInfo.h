// DraggingInfo: what a drop target learns of a drag passing over it (where the pointer is, the
// data dragged, the view of this application that started it, the operations it allows), and
// the drag operations as bits.
#pragma once

#include <QPointF>
#include <QPointer>
#include <Qt>

#include <cstdint>

class QMimeData;

namespace platform {

class View;

// Bits of the operations a drag source allows and a target answers.
enum DragOperation : uint32_t {
    DragOperationNone = 0,
    DragOperationCopy = 1,
    DragOperationLink = 2,
    DragOperationGeneric = 4,
    DragOperationPrivate = 8,
    DragOperationMove = 16,
    DragOperationDelete = 32,
};

// Qt's actions for operation bits: private and move are Qt's move; generic is a move or a
// copy, as the target chooses.
Qt::DropActions dropActionsForOperations(uint32_t operations);
uint32_t operationsForDropActions(Qt::DropActions actions);

class DraggingInfo {
public:
    // `data` must outlive this object; `source` is null for a drag from another application.
    DraggingInfo(const QPointF& locationInWindow, const QMimeData* data, View* source,
                  uint32_t sourceOperationMask);

    // In the coordinates of the target's window (View::convertPointFromView with null).
    QPointF draggingLocation() const { return location_; }
    // The dragged data; never null.
    const QMimeData& draggingPasteboard() const { return *data_; }
    // The view of this application the drag started in; null for another application's drag.
    View* draggingSource() const { return source_; }
    uint32_t draggingSourceOperationMask() const { return mask_; }

private:
    QPointF location_;
    const QMimeData* data_;
    QPointer<View> source_;
    uint32_t mask_;
};

} // namespace platform
