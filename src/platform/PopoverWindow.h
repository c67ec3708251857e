// A popover: a frameless window shown at one edge of a rectangle of an anchor view; a transient
// popover closes when it loses focus. Stands in for the Mac platform's popovers.
#pragma once

#include "platform/Window.h"

#include <QPointer>

namespace platform {

class PopoverWindow : public Window {
    Q_OBJECT

public:
    // The edge of the anchor rectangle along which the popover appears.
    enum class Edge { Top, Bottom, Left, Right };

    explicit PopoverWindow(const QSizeF& contentSize);

    // Transient popovers (the default) close when another window becomes active.
    bool isTransient() const { return transient_; }
    void setTransient(bool transient) { transient_ = transient; }
    bool isShown() const { return isVisible(); }
    // A popover that does not activate (activates() false) shows without taking the keyboard:
    // the window that was active stays so and its field goes on being edited, while clicks still
    // reach the popover's views. Such a popover never loses activation, so only its owner closes
    // it. On by default; set before showing.
    bool activates() const { return activates_; }
    void setActivates(bool flag) { activates_ = flag; }

    // Shows the popover next to rect (in view's coordinates) at that edge, centred along it and
    // kept on the screen, and makes it the active window when it activates.
    void showRelativeToRect(const QRectF& rect, View* view, Edge edge);
    // The popover's frame on the screen for an anchor rectangle in screen coordinates: outside
    // the anchor at that edge, centred along it, then moved inside screenArea where it fits.
    static QRectF frameForAnchor(const QRectF& anchor, const QSizeF& size, Edge edge,
                                 const QRectF& screenArea);
    // Closes when shown and deletes the popover later, so that a control inside may still be in
    // the call that dismissed it.
    void dismiss();
    // The anchor view while shown, null when it was deleted. The popover closes with the anchor's
    // window: hidden, closed or deleted, it takes the popover along.
    View* anchorView() const { return anchor_; }

signals:
    void didClose();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void watchAnchorWindow(QWidget* window);

    bool transient_ = true;
    bool activates_ = true;
    QPointer<View> anchor_;
    QPointer<QWidget> anchorWindow_;
};

} // namespace platform
