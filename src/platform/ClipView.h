// The visible part of a scroll view's document: a view whose bounds origin is the scroll
// position over its one subview, the document view. Stands in for the Mac platform's clip view.
#pragma once

#include "platform/View.h"

#include <QPointer>

namespace platform {

class ClipView : public View {
    Q_OBJECT

public:
    explicit ClipView(const QRectF& frame = QRectF());

    // The document view, null when none. The clip view owns it; a new one replaces (and
    // deletes) the previous.
    View* documentView() const { return documentView_; }
    void setDocumentView(View* view);
    // The part of the document shown, in the document view's coordinates.
    QRectF documentVisibleRect() const;
    // Scrolls so that point (in the clip view's bounds coordinates) is at the top left, kept
    // within the document.
    void scrollToPoint(const QPointF& point);
    // The scroll position kept within the document: 0 up to document size less visible size.
    QPointF constrainScrollPoint(const QPointF& point) const;

    void setFrameSize(const QSizeF& size) override;

signals:
    // After the scroll position, the document's frame or the visible area's size changed.
    void boundsOrDocumentChanged();

private:
    QPointer<View> documentView_;
};

} // namespace platform
