/*
 * Keeps a pop-up menu in step with a choice list, its icons and a chosen value. Changing the list
 * or icons rebuilds the whole menu through updateChoiceMenu(), which ends in
 * updateActiveMenuItem(); changing the value runs only the latter. A pick comes back through
 * menuItemSelected(), which turns the item's tag into a value and sets it as any caller would. A
 * chosen item in a submenu is not the button's own selection, so displayedItem_ holds it for the
 * title.
 */
#include "detail/BVMacChoiceButton.h"

#include "platform/Window.h"
#include "toolkit/BVMacImage.h"
#include "toolkit/BVMacMenuFactory.h"

BVMacChoiceButton::BVMacChoiceButton(const QRectF& frame) : BVMacPopUpButton(frame)
{
}

void BVMacChoiceButton::setChoiceList(std::shared_ptr<EXChoiceList> list)
{
    choiceList_ = std::move(list);
    updateChoiceMenu();
}

void BVMacChoiceButton::setIconMap(std::shared_ptr<EXImageMap> map)
{
    iconMap_ = std::move(map);
    updateChoiceMenu();
}

void BVMacChoiceButton::setIcons(const BVImageMap& icons)
{
    // Once set, these win over the icon map for good, even when empty: nothing resets the
    // optional.
    icons_ = icons;
    updateChoiceMenu();
}

void BVMacChoiceButton::setChoiceValue(const QVariant& value)
{
    choiceValue_ = value;
    updateActiveMenuItem();
}

void BVMacChoiceButton::updateChoiceList(std::shared_ptr<EXChoiceList> list,
                                         std::shared_ptr<EXImageMap> map,
                                         const QVariant& initialChoiceValue)
{
    choiceList_ = std::move(list);
    iconMap_ = std::move(map);
    choiceValue_ = initialChoiceValue;
    updateChoiceMenu();
}

void BVMacChoiceButton::updateChoiceMenu()
{
    std::optional<BVImageMap> icons = icons_;
    if (!icons && iconMap_) {
        icons.emplace();
        // A null image still adds an entry, so the icons stay aligned with the map's positions.
        for (const platform::Image& image : iconMap_->images())
            icons->append(image.isNull() ? nullptr
                                         : std::make_shared<BVMacImage>(QString(), image));
    }
    const EXChoiceList empty;
    const EXChoiceList& list = choiceList_ ? *choiceList_ : empty;
    setMenu(BVMacMenuFactory::createMenuWithChoiceList(
        list, icons, platform::Image(), list.indexPathForItemWithValue(choiceValue_), nullptr, this,
        platform::action(&BVMacChoiceButton::menuItemSelected)));
    // displayedItem_ may still point into the old menu; this finds the chosen item again in the
    // new one.
    updateActiveMenuItem();
}

void BVMacChoiceButton::updateActiveMenuItem()
{
    displayedItem_ = nullptr;
    const auto path
        = choiceList_ ? choiceList_->indexPathForItemWithValue(choiceValue_) : std::nullopt;
    const auto item = path ? BVMacMenuFactory::itemForIndexPath(*path, *menu()) : nullptr;
    // No item selects nothing; an index of 0 or more means the item is at the top level, not in a
    // submenu.
    if (!item || menu()->indexOfItem(item.get()) >= 0) {
        selectItem(item);
        return;
    }
    // In a section's submenu: the section's item opens the menu, the item itself shows.
    const auto section = BVMacMenuFactory::itemForSection(path->section(), *menu());
    selectItem(section);
    // The check belongs to the chosen item, not to the section that leads to it.
    if (section)
        section->setState(platform::MenuItem::State::Off);
    item->setState(platform::MenuItem::State::On);
    displayedItem_ = item;
    setNeedsDisplay();
}

void BVMacChoiceButton::menuItemSelected(QObject* sender)
{
    const auto* item = dynamic_cast<const platform::MenuItem*>(sender);
    if (!item || !choiceList_)
        return;
    // setChoiceValue() overwrites displayedItem_, so its check must come off first.
    if (displayedItem_)
        displayedItem_->setState(platform::MenuItem::State::Off);
    setChoiceValue(choiceList_->valueForItemAtIndexPath(BVIndexPath::indexPathForTag(item->tag())));
    // Sent after the value is stored, so the target reads the new choice.
    performClick();
}

void BVMacChoiceButton::mouseDown(const platform::Event& event)
{
    if (!isEnabled())
        return;
    const QPointF point = convertPointFromView(event.locationInWindow(), nullptr);
    if (bounds().contains(point))
        if (platform::Window* w = window())
            w->makeFirstResponder(this);
    setHighlighted(true);
    // Keeps the menu alive while it is shown, even if a pick rebuilds it.
    const std::shared_ptr<platform::Menu> shown = menu();
    shown->popUpMenuPositioningItem(selectedItem().get(), QPointF(0, 0), this);
    setHighlighted(false);
}

QString BVMacChoiceButton::displayedTitle() const
{
    return displayedItem_ ? displayedItem_->title() : BVMacPopUpButton::displayedTitle();
}
