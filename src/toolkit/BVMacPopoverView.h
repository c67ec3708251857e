// The content view of the choosers' popovers: when it enters its popover window it paints the
// whole popover frame in its own background colour.
#pragma once

#include "platform/View.h"
#include "toolkit/BVMacBackgroundView.h"

#include <QColor>
#include <QPointer>

class BVMacPopoverView : public platform::View {
public:
    // Follows its superview's width and height and resizes its subviews.
    explicit BVMacPopoverView(const QRectF& frame = QRectF());

    // Invalid (the default) = none. Counts the next time the view enters a window.
    QColor popoverBackgroundColor() const { return popoverBackgroundColor_; }
    void setPopoverBackgroundColor(const QColor& color) { popoverBackgroundColor_ = color; }

    // On entering a window: a background view in the popover colour, below everything in the
    // window's frame view (the content view's superview), following its size.
    void viewDidMoveToWindow() override;

private:
    QColor popoverBackgroundColor_;
    QPointer<BVMacBackgroundView> frameBackground_;
};
