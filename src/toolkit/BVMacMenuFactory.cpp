/*
 * Turns a choice list into a menu tree and finds items in it again. Creation and lookup meet in
 * the tag: each entry's item is tagged with its section and row, and itemForIndexPath encodes the
 * wanted path the same way and compares. itemForSection goes by position and does not look at
 * tags.
 */
#include "toolkit/BVMacMenuFactory.h"

#include "toolkit/BVMacImage.h"
#include "values/EXChoiceListSection.h"

using platform::Menu;
using platform::MenuItem;

namespace {

// Carries the settings of one createMenuWithChoiceList call to each item and collects the checked
// item on the way. It refers to the caller's icon map, default icon, path and action without
// copying them, so it must not outlive the call.
struct Builder {
    const std::optional<BVImageMap>& iconMap;
    const platform::Image& defaultIcon;
    const std::optional<BVIndexPath>& active;
    bool singleSection;
    QObject* target;
    const platform::Action& action;
    std::shared_ptr<MenuItem> activeItem;

    std::shared_ptr<MenuItem> item(const EXChoiceListItem& entry, int64_t section, int64_t row)
    {
        const QString title = entry.detailText().isEmpty()
                                  ? entry.title()
                                  : QStringLiteral("%1 (%2)").arg(entry.title(), entry.detailText());
        auto made = std::make_shared<MenuItem>(title);
        made->setTarget(target);
        made->setAction(action);
        made->setTag(BVIndexPath::tagForIndexPath(BVIndexPath(section, row)));
        const int64_t icon = entry.iconIndex();
        // An index beyond the map leaves the item without an image; the default icon is not a
        // fallback for it.
        if (iconMap && icon >= 0 && icon < iconMap->size())
            made->setImage(BVMacImageOf(iconMap->at(icon)));
        else if (!defaultIcon.isNull() && icon == -2)
            made->setImage(defaultIcon);
        // With one section a path of (3, 1) still checks row 1; otherwise both numbers must match.
        const bool isActive = active && active->row() == row
                              && (singleSection || active->section() == section);
        if (isActive) {
            made->setState(MenuItem::State::On);
            activeItem = made;
        }
        return made;
    }

    void addItems(Menu& menu, const EXChoiceListSection& section, int64_t sectionIndex)
    {
        for (int64_t row = 0; row < section.itemCount(); ++row)
            menu.addItem(item(*section.items().at(row), sectionIndex, row));
    }
};

} // namespace

std::shared_ptr<Menu> BVMacMenuFactory::createMenuWithChoiceList(
    const EXChoiceList& choiceList, const std::optional<BVImageMap>& iconMap,
    const platform::Image& defaultIcon, const std::optional<BVIndexPath>& activeChoiceIndexPath,
    std::shared_ptr<MenuItem>* activeMenuItem, QObject* target, const platform::Action& action)
{
    auto menu = std::make_shared<Menu>(QString());
    // Set here and again on each submenu, so that enabled states are the ones given by hand, as
    // for an empty section.
    menu->setAutoenablesItems(false);
    Builder builder{iconMap, defaultIcon, activeChoiceIndexPath, choiceList.sectionCount() == 1,
                    target, action, nullptr};
    if (builder.singleSection) {
        builder.addItems(*menu, *choiceList.sectionAtIndex(0), 0);
    } else {
        // A list without sections also comes here and gives an empty menu.
        for (int64_t s = 0; s < choiceList.sectionCount(); ++s) {
            const auto section = choiceList.sectionAtIndex(s);
            if (section->title().isEmpty()) {
                builder.addItems(*menu, *section, s);
                menu->addItem(MenuItem::separatorItem());
                continue;
            }
            auto sectionItem = std::make_shared<MenuItem>(section->title());
            auto submenu = std::make_shared<Menu>(section->title());
            submenu->setAutoenablesItems(false);
            // Passes the section's index in the list, not its place in the menu: the second row of
            // the third section is tagged for (2, 1).
            builder.addItems(*submenu, *section, s);
            if (submenu->numberOfItems() > 0)
                sectionItem->setSubmenu(submenu);
            else
                sectionItem->setEnabled(false);
            menu->addItem(sectionItem);
        }
    }
    // Overwrites the caller's pointer with null when no entry matched the path.
    if (activeMenuItem)
        *activeMenuItem = builder.activeItem;
    return menu;
}

std::shared_ptr<MenuItem> BVMacMenuFactory::itemForIndexPath(const BVIndexPath& path,
                                                             const Menu& menu)
{
    const int64_t tag = BVIndexPath::tagForIndexPath(path);
    // Section items (a submenu, or disabled when empty) carry no tag of their own.
    for (const auto& item : menu.items())
        if (!item->isSeparatorItem() && !item->hasSubmenu() && item->isEnabled()
            && item->tag() == tag)
            return item;
    // Entries of titled sections sit one level down; a submenu without the tag answers null and
    // the search goes on with the next.
    for (const auto& item : menu.items())
        if (item->hasSubmenu())
            if (auto found = itemForIndexPath(path, *item->submenu()))
                return found;
    return nullptr;
}

std::shared_ptr<MenuItem> BVMacMenuFactory::itemForSection(int64_t section, const Menu& menu)
{
    int64_t position = 0;
    for (const auto& item : menu.items()) {
        if (item->isSeparatorItem())
            continue;
        // Counts from 0 and advances only on items that are not separators: in A, separator, B,
        // section 1 is B.
        if (position++ == section)
            return item;
    }
    return nullptr;
}
