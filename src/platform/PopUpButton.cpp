/*
 * Keeps one selected item in step with the On state of the menu's items and draws its title beside
 * a double arrow. A press runs the whole interaction: the menu is shown modally and sends the
 * picked item's own action, then the pick is selected, then the button's action goes out through
 * performClick(). Receivers of the button's action therefore already see the new selection.
 */
#include "platform/PopUpButton.h"

#include "platform/Font.h"
#include "platform/StandardColors.h"

#include <QPainter>
#include <QPainterPath>

namespace platform {

PopUpButton::PopUpButton(const QRectF& frame, bool pullsDown)
    : Button(frame)
    , pullsDown_(pullsDown)
    , menu_(std::make_shared<Menu>())
{
}

void PopUpButton::setMenu(std::shared_ptr<Menu> menu)
{
    // A null menu is replaced by an empty one, so the other methods can use menu_ without a check.
    menu_ = menu ? std::move(menu) : std::make_shared<Menu>();
    selectedItem_ = nullptr;
    setNeedsDisplay();
}

void PopUpButton::selectItem(std::shared_ptr<MenuItem> item)
{
    // Foreign items are refused, leaving the selection as it was; null passes and clears it.
    if (item && menu_->indexOfItem(item.get()) < 0)
        return;
    // Turns off every On item, not just the old selection, since states can also be set directly
    // on items; Mixed ones stay.
    for (const auto& each : menu_->items())
        if (each->state() == MenuItem::State::On)
            each->setState(MenuItem::State::Off);
    selectedItem_ = std::move(item);
    if (selectedItem_)
        selectedItem_->setState(MenuItem::State::On);
    setNeedsDisplay();
}

int64_t PopUpButton::indexOfSelectedItem() const
{
    // Also -1 when the selected item has since been removed from the menu.
    return selectedItem_ ? menu_->indexOfItem(selectedItem_.get()) : -1;
}

void PopUpButton::mouseDown(const Event&)
{
    if (!isEnabled())
        return;
    setHighlighted(true);
    // Keeps the menu alive while it is shown, even if a pick replaces it.
    const std::shared_ptr<Menu> shown = menu_;
    const std::shared_ptr<MenuItem> picked =
        shown->popUpMenuPositioningItem(selectedItem_.get(), QPointF(0, 0), this);
    setHighlighted(false);
    if (!picked || !picked->isEnabled())
        return;
    // The item's action has already run and may have replaced the menu or removed the item; such a
    // pick is not selected, but the click is still sent.
    if (!pullsDown_ && shown == menu_ && menu_->indexOfItem(picked.get()) >= 0)
        selectItem(picked);
    performClick();
}

QString PopUpButton::displayedTitle() const
{
    return !pullsDown_ && selectedItem_ ? selectedItem_->title() : QString();
}

void PopUpButton::drawRect(QPainter& painter, const QRectF&)
{
    drawBezel(painter);
    const QRectF frame = bounds();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (const QString title = displayedTitle(); !title.isEmpty()) {
        painter.setFont(Font::systemFont(13));
        painter.setPen(StandardColors::black());
        painter.drawText(frame.adjusted(8, 0, -20, 0), Qt::AlignVCenter | Qt::AlignLeft, title);
    }
    // The double arrow of a pop-up button.
    const double x = frame.right() - 12;
    const double y = frame.center().y();
    QPainterPath arrows;
    arrows.moveTo(x - 3, y - 2);
    arrows.lineTo(x, y - 5);
    arrows.lineTo(x + 3, y - 2);
    arrows.moveTo(x - 3, y + 2);
    arrows.lineTo(x, y + 5);
    arrows.lineTo(x + 3, y + 2);
    painter.setPen(QPen(StandardColors::darkGray(), 1.2));
    painter.drawPath(arrows);
    painter.restore();
}

} // namespace platform
