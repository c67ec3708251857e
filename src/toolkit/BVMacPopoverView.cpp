// Entering the same frame again recolours the background view added before instead of
// stacking another one under it.
#include "toolkit/BVMacPopoverView.h"

#include "platform/Window.h"

BVMacPopoverView::BVMacPopoverView(const QRectF& frame)
    : platform::View(frame)
{
    setAutoresizingMask(AutoresizeFlexibleWidth | AutoresizeFlexibleHeight);
    setAutoresizesSubviews(true);
}

void BVMacPopoverView::viewDidMoveToWindow()
{
    // Without a window there is no frame view to paint, and only the base class call remains.
    platform::Window* window = this->window();
    platform::View* frameView = window ? window->contentView()->superview() : nullptr;
    if (frameView) {
        // The guarded pointer turns null when the background is deleted, and the superview
        // comparison fails in another window's frame view; in either case a new background is
        // made.
        if (frameBackground_ && frameBackground_->superview() == frameView) {
            // Frame and colour are both set again, since either may have changed after the last
            // entry.
            frameBackground_->setFrame(frameView->bounds());
            frameBackground_->setBackgroundColor(popoverBackgroundColor_);
        } else {
            auto* background = new BVMacBackgroundView(frameView->bounds());
            background->setBackgroundColor(popoverBackgroundColor_);
            background->setAutoresizingMask(AutoresizeFlexibleWidth | AutoresizeFlexibleHeight);
            frameView->addSubview(background, Ordering::Below, nullptr);
            frameBackground_ = background;
        }
    }
    platform::View::viewDidMoveToWindow();
}
