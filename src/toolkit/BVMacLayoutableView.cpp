// Layout runs top-down: a parent's applyLayout sets its children's frames, and each child whose
// size changed (or that was marked) lays itself out in turn.
#include "toolkit/BVMacLayoutableView.h"

BVMacLayoutableView::BVMacLayoutableView(const QRectF& frame)
    : platform::View(frame)
{
}

QSizeF BVMacLayoutableView::preferredSize() const
{
    return QSizeF(0, 0);
}

int32_t BVMacLayoutableView::flexible() const
{
    return FlexibleBoth;
}

void BVMacLayoutableView::applyLayout()
{
}

void BVMacLayoutableView::setFrameSize(const QSizeF& size)
{
    const QSizeF oldSize = frame().size();
    platform::View::setFrameSize(size);
    if (oldSize != size)
        needsApplyLayout_ = true;
    applyLayoutIfNeeded();
}

void BVMacLayoutableView::setNeedsApplyLayout()
{
    markNeedsApplyLayout();
    applyLayoutIfNeeded();
}

void BVMacLayoutableView::markNeedsApplyLayout()
{
    needsApplyLayout_ = true;
    for (platform::View* subview : subviews()) {
        if (auto* layoutable = dynamic_cast<BVMacLayoutableView*>(subview))
            layoutable->markNeedsApplyLayout();
    }
}

void BVMacLayoutableView::applyLayoutIfNeeded()
{
    if (needsApplyLayout_)
        applyLayout();
    needsApplyLayout_ = false;
}

void BVMacLayoutableView::adjustFrameSizeWhileApplyingLayout(const QSizeF& size)
{
    platform::View::setFrameSize(size);
}
