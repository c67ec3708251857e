// DraggingSession: runs a drag of data from a view of this application over QDrag, with an image
// made of the dragged items, and tells the view's dragging source how it began and ended. While
// it runs, drop targets of this application know the view the drag came from.
#pragma once

#include "platform/Event.h"

#include <QImage>
#include <QList>
#include <QRectF>

#include <functional>
#include <memory>

class QDrag;
class QMimeData;

namespace platform {

class DraggingSource;
class View;

// One dragged thing: its frame in the source view's coordinates and its picture.
struct DraggingItem {
    QRectF frame;
    QImage contents;
};

class DraggingSession {
public:
    // Drags `data` from `view` (which `source` speaks for; both must be alive, and the source
    // is told nothing once the view is gone) with `event` the mouse event that started it.
    // Runs until the drop or the cancellation (the event loop goes on meanwhile); answers the
    // DragOperation performed, none when nothing was dropped.
    static uint32_t begin(View* view, DraggingSource* source, const QList<DraggingItem>& items,
                          std::unique_ptr<QMimeData> data, const Event& event);
    // The view a drag of this application is running from; null when none runs.
    static View* activeSource();

    // The drag image of the items: a column of their pictures, each at its frame's x and
    // below the one before.
    static QImage imageForItems(const QList<DraggingItem>& items);

    // Tests replace the platform's drag loop (which does nothing off screen) by their own: it
    // gets the prepared drag and answers the action the drop performed. Empty restores it.
    using Performer = std::function<Qt::DropAction(QDrag& drag)>;
    static void setPerformerForTesting(Performer performer);
};

} // namespace platform
