// Menus: items with a title, image, tag, target and action, state, enabled flag, submenu and
// key equivalent, popped up at a point of a view on a chosen item (QMenu underneath), validated
// by their targets before they show and before a shortcut fires. Stands in for the Mac
// platform's menus.
#pragma once

#include "platform/Image.h"
#include "platform/TargetAction.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class Event;
class Menu;
class MenuItem;
class View;

// A menu item's target that decides whether the item may be chosen now (an action that has
// nothing to act on). Asked before its menu shows and before its key equivalent fires, in menus
// that enable their items automatically.
class MenuItemValidation {
public:
    virtual ~MenuItemValidation() = default;
    virtual bool validateMenuItem(MenuItem* item) = 0;
};

// A QObject so that it can be the sender of its action (receivers read its tag).
class MenuItem : public QObject {
public:
    explicit MenuItem(const QString& title = QString()) : title_(title) {}
    // A separator line.
    static std::shared_ptr<MenuItem> separatorItem();

    enum class State { Off, On, Mixed };

    bool isSeparatorItem() const { return separator_; }
    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    const Image& image() const { return image_; }
    void setImage(const Image& image) { image_ = image; }
    int64_t tag() const { return tag_; }
    void setTag(int64_t tag) { tag_ = tag; }
    QObject* target() const { return target_; }
    void setTarget(QObject* target) { target_ = target; }
    const Action& action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }
    State state() const { return state_; }
    void setState(State state) { state_ = state; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // The submenu this item opens; null for none.
    const std::shared_ptr<Menu>& submenu() const { return submenu_; }
    void setSubmenu(std::shared_ptr<Menu> menu) { submenu_ = std::move(menu); }
    bool hasSubmenu() const { return submenu_ != nullptr; }
    // The key that chooses the item with the modifier mask (Command by default); an empty
    // string for none. Compared with the key's characters ignoring modifiers, case-insensitively.
    const QString& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(const QString& key) { keyEquivalent_ = key; }
    uint64_t keyEquivalentModifierMask() const { return keyEquivalentModifierMask_; }
    void setKeyEquivalentModifierMask(uint64_t mask) { keyEquivalentModifierMask_ = mask; }

    // Sends the action to the target from this item; false when either is missing.
    bool performAction();

private:
    QString title_;
    Image image_;
    int64_t tag_ = 0;
    QPointer<QObject> target_;
    Action action_;
    State state_ = State::Off;
    bool enabled_ = true;
    bool separator_ = false;
    std::shared_ptr<Menu> submenu_;
    QString keyEquivalent_;
    uint64_t keyEquivalentModifierMask_ = 1ULL << 20; // Command
};

class Menu : public std::enable_shared_from_this<Menu> {
public:
    explicit Menu(const QString& title = QString()) : title_(title) {}

    const QString& title() const { return title_; }
    // Off: items keep the enabled flag they are given (no validation by their targets).
    bool autoenablesItems() const { return autoenablesItems_; }
    void setAutoenablesItems(bool flag) { autoenablesItems_ = flag; }

    const QList<std::shared_ptr<MenuItem>>& items() const { return items_; }
    int64_t numberOfItems() const { return items_.size(); }
    void addItem(std::shared_ptr<MenuItem> item) { items_.append(std::move(item)); }
    // Takes the item out of this menu (not its submenus); nothing when it is not there.
    void removeItem(const MenuItem* item)
    {
        items_.removeIf([item](const std::shared_ptr<MenuItem>& each) { return each.get() == item; });
    }
    // The first item of this menu (not its submenus) with the tag; null for none.
    std::shared_ptr<MenuItem> itemWithTag(int64_t tag) const;
    int64_t indexOfItem(const MenuItem* item) const;

    // With automatic enabling: every item (also in submenus) whose target validates menu items
    // is enabled by its answer; other items keep their flag.
    void update();
    // The item (also in submenus) whose key equivalent the key event is: validated, then, when
    // enabled, its action is sent. True when an item took the key.
    bool performKeyEquivalent(const Event& event);

    // Shows the menu with `item` (one of its own, or null for the first) at `point` of `view`
    // and waits until it closes; the picked item's action is sent. Answers the picked item, null
    // when the menu was dismissed.
    std::shared_ptr<MenuItem> popUpMenuPositioningItem(const MenuItem* item, const QPointF& point,
                                                       View* view);

    // Tests replace the interactive menu: the handler gets the menu and the positioned item and
    // answers the item to pick (null: dismiss). An empty handler restores the real menu.
    using PopUpHandler =
        std::function<std::shared_ptr<MenuItem>(Menu& menu, const MenuItem* positioned)>;
    static void setPopUpHandlerForTesting(PopUpHandler handler);

private:
    QString title_;
    bool autoenablesItems_ = true;
    QList<std::shared_ptr<MenuItem>> items_;
};

} // namespace platform
