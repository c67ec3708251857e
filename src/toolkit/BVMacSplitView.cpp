// Hidden panes keep their frames and take neither room nor a divider.
#include "toolkit/BVMacSplitView.h"

BVMacSplitView::BVMacSplitView(const QRectF& frame)
    : platform::SplitView(frame)
{
}

QColor BVMacSplitView::dividerColor() const
{
    return dividerColor_.isValid() ? dividerColor_ : platform::SplitView::dividerColor();
}

void BVMacSplitView::adjustSubviews()
{
    const QList<platform::View*> panes = subviews();
    if (!isVertical() || panes.size() <= 1) {
        platform::SplitView::adjustSubviews();
        return;
    }
    const double width = bounds().width();
    const double height = bounds().height();
    const double thickness = dividerThickness_;
    // Width 500 with panes of 100 and 350 and a divider of 1: 500 - 101 - 351 + 1 = 49, so the
    // taker grows to 399 and 100 + 1 + 399 fills the width. A negative result shrinks the taker.
    double free = width;
    platform::View* taker = nullptr;
    for (platform::View* pane : panes) {
        if (pane->isHidden())
            continue;
        free -= pane->bounds().width() + thickness;
        // Overwritten by each later pane, so the last one stays; with the sidebar alone visible
        // there is no taker.
        if (pane != sidebarView_)
            taker = pane;
    }
    // The loop took off a divider after every pane, one too many.
    free += thickness;
    double x = 0;
    for (platform::View* pane : panes) {
        if (pane->isHidden())
            continue;
        double paneWidth = pane->bounds().width();
        if (pane == taker)
            paneWidth += free;
        pane->setFrame(QRectF(x, 0, paneWidth, height));
        x += paneWidth + thickness;
    }
    setNeedsDisplay();
}
