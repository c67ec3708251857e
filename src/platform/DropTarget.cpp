// Qt's drag events of a view turned into the drop target's calls. The drag's source is the
// view of this application whose dragging session runs; another application's drag has none.
#include "platform/DropTarget.h"

#include "platform/DraggingSession.h"
#include "platform/View.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

namespace platform {

namespace {

class DropTargetFilter : public QObject {
public:
    DropTargetFilter(View* view, DropTarget* target, const QStringList& types)
        : QObject(view)
        , view_(view)
        , target_(target)
        , types_(types)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != view_)
            return false;
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* move = static_cast<QDragMoveEvent*>(event);
            if (!carriesRegisteredType(*move->mimeData())) {
                move->ignore();
                return true;
            }
            const DraggingInfo info = infoFor(*move);
            if (event->type() == QEvent::DragEnter) {
                // Qt may send no move at the point of entry: the target hears one all the same,
                // but entering decides whether the drag is taken at all.
                entered_ = true;
                const uint32_t operation = target_->draggingEntered(info);
                target_->draggingUpdated(info);
                answer(*move, operation);
            } else {
                answer(*move, target_->draggingUpdated(info));
            }
            return true;
        }
        case QEvent::DragLeave:
            if (entered_) {
                entered_ = false;
                target_->draggingExited();
            }
            event->accept();
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            entered_ = false;
            const DraggingInfo info = infoFor(*drop);
            if (!carriesRegisteredType(*drop->mimeData())
                || !target_->prepareForDragOperation(info)
                || !target_->performDragOperation(info)) {
                drop->ignore();
                return true;
            }
            target_->concludeDragOperation(info);
            answer(*drop, DragOperationGeneric | DragOperationCopy);
            return true;
        }
        default:
            return false;
        }
    }

private:
    bool carriesRegisteredType(const QMimeData& data) const
    {
        for (const QString& type : types_)
            if (data.hasFormat(type))
                return true;
        return false;
    }

    DraggingInfo infoFor(const QDropEvent& event) const
    {
        const QPointF location
            = view_->convertPointToView(event.position() + view_->boundsOrigin(), nullptr);
        return DraggingInfo(location, event.mimeData(), DraggingSession::activeSource(),
                            operationsForDropActions(event.possibleActions()));
    }

    // Accepts the event with an action of the operations the source allows: a move within
    // this application; a copy from another one where it allows that, so that a drop never
    // takes the text or link away from the application it came from.
    static void answer(QDropEvent& event, uint32_t operation)
    {
        const Qt::DropActions actions
            = dropActionsForOperations(operation) & event.possibleActions();
        if (!actions) {
            event.ignore();
            return;
        }
        Qt::DropAction action = event.proposedAction();
        if (DraggingSession::activeSource() && (actions & Qt::MoveAction))
            action = Qt::MoveAction;
        else if (!DraggingSession::activeSource() && (actions & Qt::CopyAction))
            action = Qt::CopyAction;
        else if (!(actions & action))
            action = (actions & Qt::MoveAction) ? Qt::MoveAction : Qt::LinkAction;
        event.setDropAction(action);
        event.accept();
    }

    View* view_;
    DropTarget* target_;
    QStringList types_;
    bool entered_ = false;
};

} // namespace

void DropTarget::registerForDraggedTypes(View* view, DropTarget* target,
                                         const QStringList& types)
{
    if (!view || !target)
        return;
    view->setAcceptDrops(true);
    view->installEventFilter(new DropTargetFilter(view, target, types));
}

} // namespace platform
