// The document keeps its frame; scrolling moves the clip view's bounds origin over it.
#include "platform/ClipView.h"

#include <algorithm>

namespace platform {

ClipView::ClipView(const QRectF& frame)
    : View(frame)
{
    setAutoresizesSubviews(false);
}

void ClipView::setDocumentView(View* view)
{
    // Setting the current view again must stop here, or it would be deleted below and then used.
    if (view == documentView_)
        return;
    if (View* old = documentView_.data()) {
        // Disconnected first, so that removing the old view cannot call the handler below.
        disconnect(old, nullptr, this, nullptr);
        old->removeFromSuperview();
        delete old;
    }
    documentView_ = view;
    if (view) {
        addSubview(view);
        // A document that shrinks can leave the origin beyond its new end, so the position is
        // constrained again. The signal follows even when the origin stays; when it moves,
        // listeners hear twice.
        connect(view, &View::frameChanged, this, [this] {
            scrollToPoint(boundsOrigin());
            emit boundsOrDocumentChanged();
        });
    }
    scrollToPoint(QPointF(0, 0));
    emit boundsOrDocumentChanged();
}

QRectF ClipView::documentVisibleRect() const
{
    if (!documentView_)
        return QRectF();
    return documentView_->convertRectFromView(bounds(), this).intersected(documentView_->bounds());
}

QPointF ClipView::constrainScrollPoint(const QPointF& point) const
{
    if (!documentView_)
        return QPointF(0, 0);
    const QRectF document = documentView_->frame();
    // A document from 0 to 500 in a clip 200 wide scrolls to 300 at most. One only 100 wide would
    // give -100; max raises that to the left edge, since std::clamp needs its upper bound not
    // below its lower.
    const double maxX = std::max(document.left(), document.right() - frame().width());
    const double maxY = std::max(document.top(), document.bottom() - frame().height());
    return QPointF(std::clamp(point.x(), document.left(), maxX),
                   std::clamp(point.y(), document.top(), maxY));
}

void ClipView::scrollToPoint(const QPointF& point)
{
    const QPointF constrained = constrainScrollPoint(point);
    if (constrained == boundsOrigin())
        return;
    setBoundsOrigin(constrained);
    emit boundsOrDocumentChanged();
}

void ClipView::setFrameSize(const QSizeF& size)
{
    const QSizeF oldSize = frame().size();
    const QPointF oldOrigin = boundsOrigin();
    // The new size must be in place first, because constrainScrollPoint reads frame().
    View::setFrameSize(size);
    scrollToPoint(boundsOrigin());
    // Another size shows another part of the document (a moved origin was told above).
    if (size != oldSize && boundsOrigin() == oldOrigin)
        emit boundsOrDocumentChanged();
}

} // namespace platform
