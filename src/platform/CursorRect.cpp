/*
 * Filters one view's events and, on each enter or move, sets or unsets the view's cursor by
 * testing the pointer against the stored rectangle. The filter is installed at construction but
 * does nothing until setRect makes it active, and clear switches it off again. The view is also
 * the QObject parent, so it deletes this object.
 */
#include "platform/CursorRect.h"

#include "platform/View.h"

#include <QEnterEvent>
#include <QMouseEvent>

namespace platform {

CursorRect::CursorRect(View* view)
    : QObject(view)
    , view_(view)
{
    view->installEventFilter(this);
}

void CursorRect::setRect(const QRectF& rect, Qt::CursorShape shape)
{
    rect_ = rect;
    shape_ = shape;
    active_ = true;
    if (view_) {
        // Without tracking, Qt reports moves only while a button is down.
        view_->setMouseTracking(true);
        // The pointer may already rest over the view, with no event coming to set the cursor.
        if (view_->underMouse())
            update(view_->mapFromGlobal(QCursor::pos()));
    }
}

void CursorRect::clear()
{
    active_ = false;
    if (view_)
        view_->unsetCursor();
}

bool CursorRect::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && active_) {
        if (event->type() == QEvent::MouseMove)
            update(static_cast<QMouseEvent*>(event)->position());
        else if (event->type() == QEvent::Enter)
            update(static_cast<QEnterEvent*>(event)->position());
        else if (event->type() == QEvent::Leave)
            view_->unsetCursor();
    }
    return QObject::eventFilter(watched, event);
}

void CursorRect::update(const QPointF& widgetPosition)
{
    const QPointF point = widgetPosition + view_->boundsOrigin();
    if (rect_.contains(point))
        view_->setCursor(shape_);
    else
        view_->unsetCursor();
}

} // namespace platform
