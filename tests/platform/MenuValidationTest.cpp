// Menu items validated by their targets before their menu shows and before their key
// equivalent fires; key equivalents found in submenus too.
#include "platform/Event.h"
#include "platform/KeyMap.h"
#include "platform/Menu.h"
#include "platform/Window.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

using platform::Menu;
using platform::MenuItem;

namespace {

// Stands in for a controller: it gives the same answer for each item and notes by title which
// items it was asked about and which ones fired. Tests compare both lists, so the order of the
// calls counts as well.
class Target : public QObject, public platform::MenuItemValidation {
public:
    bool validateMenuItem(MenuItem* item) override
    {
        asked.append(item->title());
        return allows;
    }
    // The sender is taken to be the menu item without a check, so this action may only be set on
    // menu items.
    void act(QObject* sender) { done.append(static_cast<MenuItem*>(sender)->title()); }
    bool allows = true;
    QStringList asked;
    QStringList done;
};

// Builds "New Task" and a submenu "More" holding "Print", both commands aimed at the same target.
// The items are given a plain pointer, so callers declare the target before the menu and let it
// outlive the menu.
std::shared_ptr<Menu> fileMenu(Target* target)
{
    auto menu = std::make_shared<Menu>();
    auto item = std::make_shared<MenuItem>(QStringLiteral("New Task"));
    item->setTarget(target);
    item->setAction(platform::action(&Target::act));
    item->setKeyEquivalent(QStringLiteral("n"));
    auto sub = std::make_shared<Menu>();
    auto print = std::make_shared<MenuItem>(QStringLiteral("Print"));
    print->setTarget(target);
    print->setAction(platform::action(&Target::act));
    print->setKeyEquivalent(QStringLiteral("P")); // Shift-Command-P
    sub->addItem(print);
    auto more = std::make_shared<MenuItem>(QStringLiteral("More"));
    more->setSubmenu(sub);
    menu->addItem(item);
    menu->addItem(more);
    return menu;
}

} // namespace

TEST(MenuValidation, ShortcutsFireOnlyForItemsTheirTargetsAllow)
{
    // Qt's Control modifier plays Command here. With Control held the text is a control character
    // (N is the 14th letter, hence 0x0e), so the letter has to come from the key. An extra Alt
    // stops the match, and the capital "P" needs Shift: Control-P alone fires nothing.
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool allows;
        QStringList done;
    } cases[] = {
        {Qt::Key_N, Qt::ControlModifier, "\x0e", true, {"New Task"}},
        {Qt::Key_N, Qt::ControlModifier, "\x0e", false, {}},
        {Qt::Key_N, Qt::ControlModifier | Qt::AltModifier, "\x0e", true, {}},
        {Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, "\x10", true, {"Print"}},
        {Qt::Key_P, Qt::ControlModifier, "\x10", true, {}},
    };
    for (const Case& c : cases) {
        Target target;
        target.allows = c.allows;
        auto menu = fileMenu(&target);
        platform::Window window(QSizeF(100, 100));
        // The window offers the key press to the menu through this handler; the menu is captured
        // by reference and must stay alive while events are sent.
        window.setKeyEquivalentHandler(
            [&menu](const platform::Event& event) { return menu->performKeyEquivalent(event); });
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.text);
        QApplication::sendEvent(&window, &press);
        EXPECT_EQ(target.done, c.done) << c.key << " " << c.allows;
    }
}

TEST(MenuValidation, ItemsAreValidatedBeforeTheMenuShows)
{
    Target target;
    target.allows = false;
    auto menu = fileMenu(&target);
    bool shownEnabled = true;
    // Takes the place of showing the menu: it notes the first item's state at that moment and
    // returns that item as the user's choice. Since the item is disabled by then, its action must
    // not run.
    Menu::setPopUpHandlerForTesting([&shownEnabled](Menu& shown, const MenuItem*) {
        shownEnabled = shown.items().first()->isEnabled();
        return shown.items().first();
    });
    menu->popUpMenuPositioningItem(nullptr, QPointF(), nullptr);
    // The handler refers to a local of this test, so it is removed before anything else can pop up
    // a menu.
    Menu::setPopUpHandlerForTesting({});
    EXPECT_FALSE(shownEnabled);
    EXPECT_TRUE(target.done.isEmpty());
    // The submenu's item is asked about in the same pass, while "More", which has no target, is
    // not.
    EXPECT_EQ(target.asked, (QStringList{"New Task", "Print"}));
    // A menu that does not enable automatically keeps its items' flags.
    target.asked.clear();
    // The flag belongs to each menu, so the submenu needs it switched off separately.
    menu->setAutoenablesItems(false);
    menu->items().at(1)->submenu()->setAutoenablesItems(false);
    // Validation left the item disabled; enabling it by hand gives update() something it could
    // wrongly undo, as the target still refuses.
    menu->items().first()->setEnabled(true);
    menu->update();
    EXPECT_TRUE(menu->items().first()->isEnabled());
    EXPECT_TRUE(target.asked.isEmpty());
}
