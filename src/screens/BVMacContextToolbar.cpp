/*
 * Turns item descriptions into a row of buttons and reports presses to a delegate. The item list
 * and the subviews run in parallel: position i in one belongs to position i in the other, and
 * layout, lookup and updates depend on that. Adding an item extends both, and removing all items
 * empties both, so a subview added by other means would break the pairing. Frames are set in
 * applyLayout from the items' sizes, not when a button is added.
 */
#include "screens/BVMacContextToolbar.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

BVMacContextToolbar::BVMacContextToolbar(const QRectF& frame)
    : BVMacLayoutableView(frame)
{
}

QSizeF BVMacContextToolbar::preferredSize() const
{
    return QSizeF(0, height_);
}

int32_t BVMacContextToolbar::flexible() const
{
    // A bar takes the width of its stack, never a share of its spare height.
    return FlexibleWidth;
}

void BVMacContextToolbar::addItem(const std::shared_ptr<BVMacContextToolbarItem>& item)
{
    if (!item)
        return;
    const qsizetype count = items_.size();
    uint32_t type = BVMacContextToolbarButton::First;
    if (count > 0) {
        type = BVMacContextToolbarButton::Last;
        // The check for two leaves the first button with its left end. For three items the types
        // go First, then First and Last, then First, Middle and Last.
        if (count >= 2)
            if (auto* last = buttonAtIndex(count - 1))
                last->setType(BVMacContextToolbarButton::Middle);
    }
    items_.append(item);
    BVMacContextToolbarButton* button = createToolbarButton(QRectF(), type);
    // The tag is the item's own index, which the delegate receives on a press. It need not equal
    // the position that buttonAtIndex and itemAtIndex expect.
    button->setTag(item->index());
    button->setTitle(item->title());
    button->setToolTip(item->tooltip());
    button->setImage(platform::Image(item->icon()));
    button->setHighlightedImage(platform::Image(item->highlightedIcon()));
    button->setTarget(this);
    // The lambda captures nothing and works from the target and sender it is given. A sender of
    // another type becomes null, which itemButtonPressed ignores.
    button->setAction([](QObject* target, QObject* sender) {
        if (auto* toolbar = qobject_cast<BVMacContextToolbar*>(target))
            toolbar->itemButtonPressed(qobject_cast<BVMacContextToolbarButton*>(sender));
    });
    addSubview(button);
    // A later default item replaces an earlier one; a later item that is not default leaves it
    // alone.
    if (item->defaultButton())
        defaultButton_ = button;
}

BVMacContextToolbarButton* BVMacContextToolbar::createToolbarButton(const QRectF& frame,
                                                                    uint32_t type)
{
    return new BVMacContextToolbarButton(frame, type);
}

void BVMacContextToolbar::removeAllItems()
{
    items_.clear();
    defaultButton_ = nullptr;
    // Each subview is detached before it is deleted, and the loop relies on that detaching to
    // shrink the list. It removes every subview, not just the toolbar's buttons.
    while (!subviews().isEmpty()) {
        View* last = subviews().last();
        last->removeFromSuperview();
        delete last;
    }
}

std::shared_ptr<BVMacContextToolbarItem> BVMacContextToolbar::itemAtIndex(int64_t index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

BVMacContextToolbarButton* BVMacContextToolbar::buttonAtIndex(int64_t index) const
{
    if (index < 0 || index >= subviews().size())
        return nullptr;
    return qobject_cast<BVMacContextToolbarButton*>(subviews().at(index));
}

void BVMacContextToolbar::setHighlightedIcon(const QImage& icon, int64_t index)
{
    if (index < 0 || index >= items_.size())
        return;
    // The item and its button each hold the icon, so both are updated to keep them in agreement.
    items_.at(index)->setHighlightedIcon(icon);
    if (auto* button = buttonAtIndex(index))
        button->setHighlightedImage(platform::Image(icon));
}

void BVMacContextToolbar::setItemEnabled(bool enabled, int64_t index)
{
    if (auto* button = buttonAtIndex(index))
        button->setEnabled(enabled);
}

void BVMacContextToolbar::applyLayout()
{
    if (alignment_ == RightAligned)
        applyRightAlignedLayout();
    else if (alignment_ == LeftAligned)
        applyLeftAlignedLayout();
}

double BVMacContextToolbar::centredY(double h) const
{
    return std::round((frame().height() - h) / 2);
}

void BVMacContextToolbar::applyLeftAlignedLayout()
{
    double x = left_;
    // Stops at the shorter list, so neither index can run past its end. With left 10, gap 5 and
    // widths 30 and 40, the buttons start at 10 and 45.
    for (qsizetype i = 0; i < subviews().size() && i < items_.size(); ++i) {
        const auto& item = items_.at(i);
        subviews().at(i)->setFrame(
            QRectF(x, centredY(item->height()), item->width(), item->height()));
        x += item->width() + gap_;
    }
}

void BVMacContextToolbar::applyRightAlignedLayout()
{
    double x = frame().width() - right_;
    // Runs backwards so the last item sits at the right edge and the reading order is kept: in a
    // width of 200 with right 10, gap 5 and widths 30 and 40, the last starts at 150 and the first
    // at 115. The index is signed, so an empty toolbar starts at -1 and skips the loop.
    for (qsizetype i = std::min(subviews().size(), items_.size()) - 1; i >= 0; --i) {
        const auto& item = items_.at(i);
        x -= item->width();
        subviews().at(i)->setFrame(
            QRectF(x, centredY(item->height()), item->width(), item->height()));
        x -= gap_;
    }
}

void BVMacContextToolbar::drawRect(QPainter& painter, const QRectF&)
{
    // The main colour decides whether anything is painted; an alternate colour set alone has no
    // effect.
    if (!backgroundColor_.isValid())
        return;
    const QRectF area(QPointF(0, 0), frame().size());
    if (backgroundAlternateColor_.isValid()) {
        // Angle 270: from the top (alternate colour) down to the bottom.
        QLinearGradient gradient(area.topLeft(), area.bottomLeft());
        gradient.setColorAt(0, backgroundAlternateColor_);
        gradient.setColorAt(1, backgroundColor_);
        painter.fillRect(area, gradient);
    } else {
        painter.fillRect(area, backgroundColor_);
    }
}

void BVMacContextToolbar::itemButtonPressed(BVMacContextToolbarButton* button)
{
    if (delegate_ && button)
        delegate_->didSelectItemWithIndex(this, button->tag());
}
