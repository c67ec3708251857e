// BVMacMenuFactory: builds menus from choice lists (one section flat, titled sections as
// submenus) whose item tags encode index paths, and finds a section's item in such a menu.
#pragma once

#include "platform/Image.h"
#include "platform/Menu.h"
#include "values/BVImage.h"
#include "values/BVIndexPath.h"
#include "values/EXChoiceList.h"

#include <memory>
#include <optional>

class BVMacMenuFactory {
public:
    // A new menu that does not enable its items automatically. Each entry's item has the
    // entry's title ("title (detail)" with a detail text), the target and action, and the tag
    // of its index path (BVIndexPath::tagForIndexPath). Its image: the icon map's entry at the
    // entry's icon index, else `defaultIcon` for icon index -2, else none. The item at
    // `activeChoiceIndexPath` (with one section, the path's row alone counts) is checked and
    // returned through `activeMenuItem` when that is given. One section: its items flat. Any
    // other number: untitled sections' items at the top level followed by a separator, titled
    // sections as items with a submenu (disabled when the section is empty).
    static std::shared_ptr<platform::Menu> createMenuWithChoiceList(
        const EXChoiceList& choiceList, const std::optional<BVImageMap>& iconMap,
        const platform::Image& defaultIcon,
        const std::optional<BVIndexPath>& activeChoiceIndexPath,
        std::shared_ptr<platform::MenuItem>* activeMenuItem, QObject* target,
        const platform::Action& action);

    // The item whose tag encodes `path`: the menu's own items first, then each item's submenu in
    // order (depth first); null when there is none.
    static std::shared_ptr<platform::MenuItem> itemForIndexPath(const BVIndexPath& path,
                                                                const platform::Menu& menu);

    // The menu's own item at position `section`, counting only items that are not separators
    // (in a menu of titled sections, the section's item); null when there is none.
    static std::shared_ptr<platform::MenuItem> itemForSection(int64_t section,
                                                              const platform::Menu& menu);
};
