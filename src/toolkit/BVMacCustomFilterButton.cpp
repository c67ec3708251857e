/*
 * Turns a mouse press into a pick from a popped-up menu. The picked item's tag comes back through
 * menuItemSelected as an index path, which is stored before the action goes out. That stored path
 * is the shared state: title colour, active skin and reported value are all derived from it, with
 * the choice list translating between paths and values.
 */
#include "toolkit/BVMacCustomFilterButton.h"

#include "toolkit/BVMacMenuFactory.h"

BVMacCustomFilterButton::BVMacCustomFilterButton(const QRectF& frame)
    : BVMacCustomButton(frame)
{
}

bool BVMacCustomFilterButton::hasSelectedChoiceIndexPath() const
{
    // Path (0, 0) counts as no choice, while (0, 1) and (1, 0) both count as active.
    return choiceIndexPath_ && !(choiceIndexPath_->section() == 0 && choiceIndexPath_->row() == 0);
}

void BVMacCustomFilterButton::setChoiceIndexPath(const std::optional<BVIndexPath>& path)
{
    choiceIndexPath_ = path;
    // The colour is worked out from the stored path, so the path must be assigned first.
    updateTitleColor();
    setNeedsDisplay();
}

void BVMacCustomFilterButton::setChoiceValue(const QVariant& value)
{
    // The list has to be set beforehand: without one the value cannot be looked up and the current
    // choice is cleared.
    setChoiceIndexPath(choiceList_ ? choiceList_->indexPathForItemWithValue(value)
                                   : std::nullopt);
}

QVariant BVMacCustomFilterButton::choiceValue() const
{
    return choiceList_ && choiceIndexPath_ ? choiceList_->valueForItemAtIndexPath(choiceIndexPath_)
                                           : QVariant();
}

void BVMacCustomFilterButton::setNormalTitleColor(const QColor& color)
{
    normalTitleColor_ = color;
    updateTitleColor();
}

void BVMacCustomFilterButton::setActiveTitleColor(const QColor& color)
{
    activeTitleColor_ = color;
    updateTitleColor();
}

void BVMacCustomFilterButton::updateTitleColor()
{
    titleLabel()->setTextColor(hasSelectedChoiceIndexPath() ? activeTitleColor_
                                                            : normalTitleColor_);
}

std::shared_ptr<platform::Menu> BVMacCustomFilterButton::createPopUpMenuWithActiveMenuItem(
    std::shared_ptr<platform::MenuItem>* activeMenuItem)
{
    const EXChoiceList empty;
    return BVMacMenuFactory::createMenuWithChoiceList(
        choiceList_ ? *choiceList_ : empty, iconMap_, choiceListDefaultIcon_, choiceIndexPath_,
        activeMenuItem, this, platform::action(&BVMacCustomFilterButton::menuItemSelected));
}

void BVMacCustomFilterButton::showPopUpMenuAtPosition(const QPointF& position)
{
    std::shared_ptr<platform::MenuItem> active;
    const std::shared_ptr<platform::Menu> menu = createPopUpMenuWithActiveMenuItem(&active);
    std::shared_ptr<platform::MenuItem> positioned =
        active ? menu->itemWithTag(active->tag()) : nullptr;
    // An active item inside a submenu is not found in the top menu, so its section's item is used.
    // If that fails too, or nothing is chosen, the menu gets a null item.
    if (!positioned && choiceIndexPath_)
        positioned = BVMacMenuFactory::itemForSection(choiceIndexPath_->section(), *menu);
    menu->popUpMenuPositioningItem(positioned.get(), position, this);
}

void BVMacCustomFilterButton::menuItemSelected(QObject* sender)
{
    const auto* item = dynamic_cast<const platform::MenuItem*>(sender);
    if (!item)
        return;
    // Stored before the click is sent, so a handler that asks for choiceValue() gets the new pick.
    setChoiceIndexPath(BVIndexPath::indexPathForTag(item->tag()));
    performClick();
}

void BVMacCustomFilterButton::mouseDown(const platform::Event& event)
{
    setHighlighted(true);
    // The call returns when the menu closes, so the button looks pressed for just that time. A
    // menu closed without a pick sends no action, as the click comes from menuItemSelected.
    showPopUpMenuAtPosition(convertPointFromView(event.locationInWindow(), nullptr));
    setHighlighted(false);
}

void BVMacCustomFilterButton::drawRect(QPainter& painter, const QRectF& dirtyRect)
{
    // The active skin is tested first, so it also replaces the pressed skin while a choice is
    // active.
    if (hasSelectedChoiceIndexPath() && !customActiveImage_.isNull())
        drawScale9Image(painter, customActiveImage_);
    else
        BVMacCustomButton::drawRect(painter, dirtyRect);
}
