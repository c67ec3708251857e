// Popping up builds a QMenu from the items each time, so the menu always shows their present
// titles, states and images, and runs it modally like the Mac platform's pop-up menus.
#include "platform/Menu.h"

#include "platform/Event.h"
#include "platform/KeyMap.h"
#include "platform/View.h"

#include <QAction>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

namespace platform {

namespace {

// The function-local static is built on first use; while it holds an empty function,
// popUpMenuPositioningItem takes the QMenu branch.
Menu::PopUpHandler& popUpHandler()
{
    static Menu::PopUpHandler handler;
    return handler;
}

QIcon iconOf(const Image& image)
{
    // Each representation becomes its own pixmap, so QIcon can pick the one that best suits the
    // size it is drawn at.
    QIcon icon;
    for (const QImage& bitmap : image.representations())
        icon.addPixmap(QPixmap::fromImage(bitmap));
    return icon;
}

// Fills `qmenu` with the items of `menu`, remembering which action stands for which item.
void build(const Menu& menu, QMenu* qmenu, QHash<QAction*, std::shared_ptr<MenuItem>>& items,
           const MenuItem* positioned, QAction** positionedAction)
{
    for (const auto& item : menu.items()) {
        if (item->isSeparatorItem()) {
            qmenu->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (item->hasSubmenu()) {
            QMenu* sub = qmenu->addMenu(item->title());
            // No positioned item is passed down, so only an item of the outermost menu can be the
            // one the pop-up opens on.
            build(*item->submenu(), sub, items, nullptr, nullptr);
            action = sub->menuAction();
        } else {
            action = qmenu->addAction(item->title());
            // Only items without a submenu enter the map; any other action later looks up as null,
            // which means nothing was picked.
            items.insert(action, item);
        }
        if (!item->image().isNull())
            action->setIcon(iconOf(item->image()));
        // Off gives a plain action, On a checked one, and Mixed a checkable one left unchecked.
        action->setCheckable(item->state() != MenuItem::State::Off);
        action->setChecked(item->state() == MenuItem::State::On);
        action->setEnabled(item->isEnabled());
        if (positionedAction && item.get() == positioned)
            *positionedAction = action;
    }
}

} // namespace

std::shared_ptr<MenuItem> MenuItem::separatorItem()
{
    auto item = std::make_shared<MenuItem>();
    item->separator_ = true;
    item->enabled_ = false;
    return item;
}

bool MenuItem::performAction()
{
    return sendAction(action_, target_, this);
}

std::shared_ptr<MenuItem> Menu::itemWithTag(int64_t tag) const
{
    for (const auto& item : items_)
        if (!item->isSeparatorItem() && item->tag() == tag)
            return item;
    return nullptr;
}

int64_t Menu::indexOfItem(const MenuItem* item) const
{
    // Compares identity, not titles or tags; null or an item of a submenu gives -1, which
    // PopUpButton reads as "not mine".
    for (int64_t i = 0; i < items_.size(); ++i)
        if (items_.at(i).get() == item)
            return i;
    return -1;
}

void Menu::update()
{
    for (const auto& item : items_) {
        // Descends before looking at this menu's own flag, so a submenu is validated by its own
        // autoenablesItems_ even when its parent's is off.
        if (item->hasSubmenu())
            item->submenu()->update();
        if (!autoenablesItems_ || item->isSeparatorItem())
            continue;
        // The cast gives null for a missing target or one that does not validate, and the item
        // then keeps its flag.
        if (auto* validator = dynamic_cast<MenuItemValidation*>(item->target()))
            item->setEnabled(validator->validateMenuItem(item.get()));
    }
}

bool Menu::performKeyEquivalent(const Event& event)
{
    // Other modifier bits are masked off on both sides and cannot prevent a match.
    constexpr uint64_t relevant = ShiftKeyMask | ControlKeyMask | OptionKeyMask | CommandKeyMask;
    const QString key = event.charactersIgnoringModifiers().toLower();
    if (key.isEmpty())
        return false;
    for (const auto& item : items_) {
        // Submenus are searched in item order, and an item that opens one is not itself compared
        // with the key.
        if (item->hasSubmenu()) {
            if (item->submenu()->performKeyEquivalent(event))
                return true;
            continue;
        }
        if (item->isSeparatorItem() || item->keyEquivalent().isEmpty()
            || item->keyEquivalent().toLower() != key)
            continue;
        // Shift is part of an upper-case equivalent's key, so it is compared only otherwise.
        uint64_t wanted = item->keyEquivalentModifierMask() & relevant;
        uint64_t pressed = event.modifierFlags() & relevant;
        // With the Command mask, "S" needs Command+Shift, while "s" matches only Command without
        // Shift.
        if (item->keyEquivalent() != item->keyEquivalent().toLower()) {
            wanted |= ShiftKeyMask;
        }
        if (wanted != pressed)
            continue;
        // The menu may not have been shown since the target's state changed, so the flag is
        // refreshed before it is tested.
        if (autoenablesItems_)
            if (auto* validator = dynamic_cast<MenuItemValidation*>(item->target()))
                item->setEnabled(validator->validateMenuItem(item.get()));
        // A disabled match ends the search of this menu; a parent menu still goes on to its later
        // items.
        if (!item->isEnabled())
            return false;
        item->performAction();
        return true;
    }
    return false;
}

void Menu::setPopUpHandlerForTesting(PopUpHandler handler)
{
    popUpHandler() = std::move(handler);
}

std::shared_ptr<MenuItem> Menu::popUpMenuPositioningItem(const MenuItem* item,
                                                         const QPointF& point, View* view)
{
    std::shared_ptr<MenuItem> picked;
    // Must precede build(), which copies the enabled flags into the actions.
    update();
    if (popUpHandler()) {
        picked = popUpHandler()(*this, item);
    } else {
        QMenu qmenu;
        // Holds shared ownership of the items, so they outlive the modal loop even if the menu is
        // changed meanwhile.
        QHash<QAction*, std::shared_ptr<MenuItem>> items;
        QAction* positioned = nullptr;
        build(*this, &qmenu, items, item, &positioned);
        QPoint global = point.toPoint();
        // Without a view the point is taken as already being in screen coordinates.
        if (view)
            global = view->QWidget::window()->mapToGlobal(
                view->convertPointToView(point, nullptr).toPoint());
        // A dismissed menu makes exec() return null, and looking that up yields a null item.
        picked = items.value(qmenu.exec(global, positioned));
    }
    // A handler may answer a disabled item; it is returned to the caller, but its action is not
    // sent.
    if (picked && picked->isEnabled())
        picked->performAction();
    return picked;
}

} // namespace platform
