// Drags over QDrag. The drag loop runs nested in QDrag::exec; the view may go meanwhile, so the
// session holds it weakly.
#include "platform/DraggingSession.h"

#include "platform/DraggingInfo.h"
#include "platform/DraggingSource.h"
#include "platform/View.h"

#include <QCursor>
#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <algorithm>

namespace platform {

namespace {

QPointer<View> activeView;
DraggingSession::Performer performer;

} // namespace

QImage DraggingSession::imageForItems(const QList<DraggingItem>& items)
{
    // Items that start at one place (the rows of a table all start at their cell's origin)
    // would hide each other: each goes below the one before.
    QSizeF size(0, 0);
    for (const DraggingItem& item : items)
        size = QSizeF(std::max(size.width(), item.frame.right()),
                      size.height() + item.frame.height());
    if (size.toSize().isEmpty())
        return QImage();
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    double y = 0;
    for (const DraggingItem& item : items) {
        painter.drawImage(QPointF(item.frame.x(), y), item.contents);
        y += item.frame.height();
    }
    return image;
}

uint32_t DraggingSession::begin(View* view, DraggingSource* source,
                                const QList<DraggingItem>& items,
                                std::unique_ptr<QMimeData> data, const Event& event)
{
    if (!view || !source || !data || activeView)
        return DragOperationNone;
    QPointer<View> guard(view);
    // Qt deletes the drag once it ended.
    auto* drag = new QDrag(view);
    drag->setMimeData(data.release());
    const QImage image = imageForItems(items);
    if (!image.isNull()) {
        drag->setPixmap(QPixmap::fromImage(image));
        // The pointer holds the first item where it was pressed.
        const QPointF grip = view->convertPointFromView(event.locationInWindow(), nullptr)
                             - QPointF(0, items.first().frame.y());
        drag->setHotSpot(grip.toPoint());
    }
    // Qt knows no context per action: a drop here moves (the table's generic operation), a
    // drop elsewhere is offered what the source allows outside.
    const Qt::DropActions inside = dropActionsForOperations(
        source->sourceOperationMaskForDraggingContext(DraggingSource::Context::WithinApplication));
    const Qt::DropActions outside = dropActionsForOperations(
        source->sourceOperationMaskForDraggingContext(DraggingSource::Context::OutsideApplication));
    const Qt::DropActions allowed = inside | outside;
    if (!allowed)
        return DragOperationNone;
    source->draggingSessionWillBeginAtPoint(QCursor::pos());
    activeView = view;
    const Qt::DropAction action
        = performer ? performer(*drag)
                    : drag->exec(allowed, (outside & Qt::CopyAction) ? Qt::CopyAction
                                                                     : Qt::MoveAction);
    if (performer)
        drag->deleteLater();
    activeView = nullptr;
    uint32_t operation = DragOperationNone;
    if (action == Qt::MoveAction)
        operation = DragOperationGeneric;
    else if (action == Qt::CopyAction)
        operation = DragOperationCopy;
    else if (action == Qt::LinkAction)
        operation = DragOperationLink;
    if (guard)
        source->draggingSessionEndedAtPoint(QCursor::pos(), operation);
    return operation;
}

View* DraggingSession::activeSource()
{
    return activeView;
}

void DraggingSession::setPerformerForTesting(Performer replacement)
{
    performer = std::move(replacement);
}

} // namespace platform
