// A cursor shown while the mouse is over one rectangle of a view (the Mac platform's cursor
// rectangles): watches the view's mouse moves and sets or clears the widget's cursor.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>

namespace platform {

class View;

class CursorRect : public QObject {
    Q_OBJECT

public:
    // Watches `view`, which owns this object; no rectangle at first.
    explicit CursorRect(View* view);

    // Shows `shape` over `rect` (the view's bounds coordinates); replaces an earlier rectangle.
    void setRect(const QRectF& rect, Qt::CursorShape shape);
    // Removes the rectangle; the view's cursor goes back to the default.
    void clear();
    bool hasRect() const { return active_; }
    QRectF rect() const { return rect_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update(const QPointF& widgetPosition);

    QPointer<View> view_;
    QRectF rect_;
    Qt::CursorShape shape_ = Qt::ArrowCursor;
    bool active_ = false;
};

} // namespace platform
