// A tool window without frame; losing activation closes a transient one, like clicking outside.
#include "platform/PopoverWindow.h"

#include "platform/StandardColors.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace platform {

PopoverWindow::PopoverWindow(const QSizeF& contentSize)
    : Window(contentSize, Qt::Tool | Qt::FramelessWindowHint)
{
    setBackgroundColor(StandardColors::white(0.97));
    setBorderColor(StandardColors::controlBorder());
}

QRectF PopoverWindow::frameForAnchor(const QRectF& anchor, const QSizeF& size, Edge edge,
                                     const QRectF& screenArea)
{
    QPointF origin;
    // Screen y grows downwards, so Top subtracts the popover's height from the anchor's top, while
    // Bottom starts right at the anchor's bottom.
    switch (edge) {
    case Edge::Top:
        origin = QPointF(anchor.center().x() - size.width() / 2, anchor.top() - size.height());
        break;
    case Edge::Bottom:
        origin = QPointF(anchor.center().x() - size.width() / 2, anchor.bottom());
        break;
    case Edge::Left:
        origin = QPointF(anchor.left() - size.width(), anchor.center().y() - size.height() / 2);
        break;
    case Edge::Right:
        origin = QPointF(anchor.right(), anchor.center().y() - size.height() / 2);
        break;
    }
    // On a screen spanning x 0 to 1000, a popover 300 wide centred on x 950 would start at 800;
    // min() pulls it back to 700. An invalid area, as when there is no view, skips this.
    if (screenArea.isValid()) {
        // Keep it on the screen; the left and top edges win when it is larger than the screen.
        origin.setX(std::max(screenArea.left(),
                             std::min(origin.x(), screenArea.right() - size.width())));
        origin.setY(std::max(screenArea.top(),
                             std::min(origin.y(), screenArea.bottom() - size.height())));
    }
    return QRectF(origin, size);
}

void PopoverWindow::showRelativeToRect(const QRectF& rect, View* view, Edge edge)
{
    anchor_ = view;
    // Watching starts before the popover is shown, so the anchor's window can take it along from
    // the first moment; without a view any earlier watch ends.
    watchAnchorWindow(view ? view->QWidget::window() : nullptr);
    QRectF anchor = rect;
    QRectF screenArea;
    if (view) {
        const QRectF inWindow = view->convertRectToView(rect, nullptr);
        const QWidget* top = view->QWidget::window();
        // Only the corner is mapped to the screen; the size carries over unchanged.
        anchor = QRectF(top->mapToGlobal(inWindow.topLeft()), inWindow.size());
        if (const QScreen* screen = top->screen())
            screenArea = QRectF(screen->availableGeometry());
    }
    const QRectF frame = frameForAnchor(anchor, contentView()->frame().size(), edge, screenArea);
    move(frame.topLeft().toPoint());
    // Both settings follow activates_ and have to be in place before show(), which is when the
    // window would otherwise take the focus.
    setAttribute(Qt::WA_ShowWithoutActivating, !activates_);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, !activates_);
    show();
    raise();
    if (activates_)
        activateWindow();
}

void PopoverWindow::dismiss()
{
    // Closing first lets didClose go out through hideEvent() while the object is still whole;
    // deletion waits for the event loop.
    if (isVisible())
        close();
    deleteLater();
}

bool PopoverWindow::event(QEvent* event)
{
    // isVisible() keeps a deactivation that arrives during or after hiding from closing the window
    // again.
    if (event->type() == QEvent::WindowDeactivate && transient_ && isVisible())
        close();
    return Window::event(event);
}

bool PopoverWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A sheet ended with Return while its field's calendar was open must not leave the calendar
    // standing alone on the screen.
    if (watched == anchorWindow_ && isVisible()
        && (event->type() == QEvent::Hide || event->type() == QEvent::Close))
        close();
    return Window::eventFilter(watched, event);
}

void PopoverWindow::watchAnchorWindow(QWidget* window)
{
    // Showing again for the same window must not add a second destroyed connection.
    if (anchorWindow_ == window)
        return;
    if (anchorWindow_) {
        // Both the filter and the connection to the old window go, or its closing would still
        // close a popover now anchored elsewhere.
        anchorWindow_->removeEventFilter(this);
        disconnect(anchorWindow_, &QObject::destroyed, this, nullptr);
    }
    anchorWindow_ = window;
    if (window) {
        window->installEventFilter(this);
        // Deletion need not send a Hide or Close event to the filter, so it is handled separately;
        // with this as context, the connection ends with the popover.
        connect(window, &QObject::destroyed, this, [this] {
            if (isVisible())
                close();
        });
    }
}

void PopoverWindow::hideEvent(QHideEvent* event)
{
    Window::hideEvent(event);
    // The anchor is dropped before didClose is emitted, so listeners find anchorView() null and
    // can show the popover again without this clean-up undoing it.
    anchor_ = nullptr;
    watchAnchorWindow(nullptr);
    emit didClose();
}

} // namespace platform
