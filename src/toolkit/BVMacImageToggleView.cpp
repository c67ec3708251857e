/*
 * Turns a finished click into a step through the icon map and an action for the target. The press
 * is only consumed; the release checks position and mode, moves the index, then sends the action.
 * The cursor rectangle depends on the frame, so it is rebuilt at construction and on a size
 * change.
 */
#include "toolkit/BVMacImageToggleView.h"

#include "platform/KeyMap.h"
#include "toolkit/BVMacImage.h"

BVMacImageToggleView::BVMacImageToggleView(const QRectF& frame)
    : ImageView(frame)
    , cursorRect_(new platform::CursorRect(this))
{
    resetCursorRects();
}

void BVMacImageToggleView::setToggleIndex(int64_t index)
{
    toggleIndex_ = index;
    if (!iconMap_)
        return;
    setImage(BVMacImageOf(BVImageMapEntry(*iconMap_, index)));
}

void BVMacImageToggleView::resetCursorRects()
{
    if (special_)
        cursorRect_->clear();
    else
        cursorRect_->setRect(QRectF(QPointF(0, 0), frame().size()), Qt::PointingHandCursor);
}

void BVMacImageToggleView::setFrameSize(const QSizeF& size)
{
    ImageView::setFrameSize(size);
    resetCursorRects();
}

void BVMacImageToggleView::mouseDown(const platform::Event&)
{
    // Handled here so that the click is not passed up; the action comes on mouse-up.
}

void BVMacImageToggleView::mouseUp(const platform::Event& event)
{
    const QPointF point = convertPointFromView(event.locationInWindow(), nullptr);
    if (!QRectF(QPointF(0, 0), frame().size()).contains(point))
        return;
    if (!special_) {
        // Wraps after the last entry: with three icons, 1 becomes 2 and 2 becomes 0. Without icons
        // the index stays and the action is still sent.
        if (iconMap_ && !iconMap_->isEmpty())
            setToggleIndex(toggleIndex_ + 1 < iconMap_->size() ? toggleIndex_ + 1 : 0);
    } else {
        const uint64_t both = platform::OptionKeyMask | platform::CommandKeyMask;
        // Only these two bits are compared, so holding Shift as well makes no difference.
        if ((event.modifierFlags() & both) != both)
            return;
    }
    platform::sendAction(action_, target_, this);
}
