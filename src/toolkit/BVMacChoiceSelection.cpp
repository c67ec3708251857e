/*
 * Answers for a chosen (section, item) path by asking the choice list, and builds and pops up the
 * menu for it. Only the path is stored; value and title are looked up on each call, so they follow
 * a replaced list. A pick comes back as a menu item whose tag decodes to a path.
 */
#include "toolkit/BVMacChoiceSelection.h"

#include "toolkit/BVMacMenuFactory.h"

std::optional<BVIndexPath> BVMacChoiceSelection::pathForChoiceIndex(int64_t index)
{
    // choiceIndex() drops the section, so item 1 of section 2 comes back from here as item 1 of
    // section 0.
    if (index < 0)
        return std::nullopt;
    return BVIndexPath(0, index);
}

std::optional<BVIndexPath> BVMacChoiceSelection::pathForChoiceValue(const QVariant& value) const
{
    return choiceSet_ ? choiceSet_->indexPathForItemWithValue(value) : std::nullopt;
}

QVariant BVMacChoiceSelection::choiceValue() const
{
    return choiceSet_ ? choiceSet_->valueForItemAtIndexPath(choiceIndexPath_) : QVariant();
}

QString BVMacChoiceSelection::choiceTitle() const
{
    return choiceSet_ ? choiceSet_->titleForItemAtIndexPath(choiceIndexPath_) : QString();
}

std::shared_ptr<platform::Menu>
BVMacChoiceSelection::createPopUpMenu(const std::optional<BVImageMap>& menuIcons,
                                      std::shared_ptr<platform::MenuItem>* activeItem,
                                      QObject* target, const platform::Action& action) const
{
    const EXChoiceList empty;
    return BVMacMenuFactory::createMenuWithChoiceList(choiceSet_ ? *choiceSet_ : empty, menuIcons,
                                                      platform::Image(), choiceIndexPath_,
                                                      activeItem, target, action);
}

void BVMacChoiceSelection::popUpMenu(platform::Menu& menu,
                                     const std::shared_ptr<platform::MenuItem>& activeItem,
                                     const QPointF& point, platform::View* view) const
{
    std::shared_ptr<platform::MenuItem> positioned;
    // An active item inside a submenu is not found by indexOfItem, so the item of its section
    // takes its place. Without an active item the menu gets null.
    if (activeItem && menu.indexOfItem(activeItem.get()) >= 0)
        positioned = activeItem;
    else if (activeItem && choiceIndexPath_)
        positioned = BVMacMenuFactory::itemForSection(choiceIndexPath_->section(), menu);
    menu.popUpMenuPositioningItem(positioned.get(), point, view);
}

std::optional<BVIndexPath> BVMacChoiceSelection::pathOfMenuItem(const QObject* sender)
{
    const auto* item = dynamic_cast<const platform::MenuItem*>(sender);
    if (!item)
        return std::nullopt;
    return BVIndexPath::indexPathForTag(item->tag());
}
