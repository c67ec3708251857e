// Buttons and menus: who holds focus when a button is clicked, the pop-up button's menu, and
// menus built from choice lists whose tags carry index paths.
#include "platform/Window.h"
#include "toolkit/BVMacButton.h"
#include "toolkit/BVMacImage.h"
#include "toolkit/BVMacMenuFactory.h"
#include "toolkit/BVMacPopUpButton.h"
#include "values/EXChoiceListSection.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

using platform::Event;
using platform::MenuItem;

namespace {

// Stands for a text field being edited: it records when it loses focus.
class Editor : public platform::View {
public:
    // The log is borrowed, not owned, and is shared with the test's Receiver. The frame covers x 0
    // to 50, so a press at x = 5 falls on this view and not on a button that begins at x = 60.
    explicit Editor(QStringList* log) : log_(log) { setFrame(QRectF(0, 0, 50, 20)); }
    bool acceptsFirstResponder() const override { return true; }
    // Writing to the shared log lets a test prove order: "edit ended" must stand before the
    // "action" that Receiver appends. Returning true agrees to give up focus.
    bool resignFirstResponder() override
    {
        log_->append(QStringLiteral("edit ended"));
        return true;
    }

private:
    QStringList* log_;
};

// The target of the buttons and menu items under test. It logs each action into the list the
// Editor also writes to, and keeps the tags of those menu items that sent one.
class Receiver : public QObject {
public:
    explicit Receiver(QStringList* log) : log_(log) {}
    void act(QObject* sender)
    {
        // A null log is allowed, for tests that need a target but do not look at the order of
        // events.
        if (log_)
            log_->append(QStringLiteral("action"));
        // A sender that is not a menu item fails the cast and leaves the tags alone.
        if (auto* item = dynamic_cast<MenuItem*>(sender))
            tags.append(item->tag());
    }
    QList<int64_t> tags;

private:
    QStringList* log_;
};

// Builds a single-click event. The position is in window coordinates, the same ones the button
// frames are given in, since the buttons sit directly in the content view.
Event mouse(Event::Type type, const QPointF& inWindow)
{
    Event event(type, inWindow, 0);
    event.setClickCount(1);
    return event;
}

// Plays the user's part when a pop-up menu opens: while it lives, the handler answers the item at
// index `pick`, whatever its enabled state, and notes how the menu was opened. Keep one at a time,
// because the destructor clears the handler for everyone.
struct PickFirstEnabled {
    PickFirstEnabled()
    {
        // The handler captures `this`, so the object must stay where it was built until its
        // destructor has taken the handler away.
        platform::Menu::setPopUpHandlerForTesting(
            [this](platform::Menu& menu, const MenuItem* on) -> std::shared_ptr<MenuItem> {
                positioned = on;
                ++shown;
                // An index past the end answers null, which stands for a menu dismissed without a
                // choice. With three items, 2 answers the last one and 99 answers none. `pick`
                // must not be negative.
                return pick < menu.numberOfItems() ? menu.items().at(pick) : nullptr;
            });
    }
    ~PickFirstEnabled() { platform::Menu::setPopUpHandlerForTesting({}); }
    int64_t pick = 0;
    // The item the menu was asked to open on in its latest showing; compared by address only.
    const MenuItem* positioned = nullptr;
    int shown = 0;
};

} // namespace

TEST(Buttons, ClickInsideEndsTheEditBeforeTheAction)
{
    struct Case {
        QPointF press;
        QPointF release;
        QStringList expected;
        bool editorKeepsFocus;
    };
    // The button spans x 60 to 140 and y 5 to 27, so (70, 15) is inside it, while (5, 15) is
    // outside it and over the editor.
    const Case cases[] = {
        {{70, 15}, {70, 15}, {"edit ended", "action"}, false},
        {{70, 15}, {5, 15}, {"edit ended"}, false},        // released outside: no action
        {{5, 15}, {5, 15}, {}, true},                       // pressed outside: focus stays
    };
    // Each case builds its own window and log, so neither focus nor log entries carry over from
    // the case before.
    for (const Case& c : cases) {
        platform::Window window(QSizeF(200, 50));
        QStringList log;
        auto* editor = new Editor(&log);
        auto* button = new BVMacButton(QRectF(60, 5, 80, 22));
        window.contentView()->addSubview(editor);
        window.contentView()->addSubview(button);
        Receiver receiver(&log);
        button->setTarget(&receiver);
        button->setAction(platform::action(&Receiver::act));
        // The editor must hold focus before the press, or there would be no edit to end.
        window.makeFirstResponder(editor);
        // The events go straight to the button and not through the window, so the case pressed at
        // x = 5 reaches it too and tests the button's own check of the position.
        button->mouseDown(mouse(Event::Type::LeftMouseDown, c.press));
        button->mouseUp(mouse(Event::Type::LeftMouseUp, c.release));
        // List equality also checks the order, so an action sent before the edit ended would fail.
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(window.firstResponder() == editor, c.editorKeepsFocus);
    }
}

TEST(Buttons, PopUpButtonTakesFocusOpensOnTheSelectedItemAndIsReachedByTab)
{
    PickFirstEnabled picker;
    platform::Window window(QSizeF(300, 50));
    QStringList log;
    auto* editor = new Editor(&log);
    auto* popUp = new BVMacPopUpButton(QRectF(60, 5, 120, 22));
    window.contentView()->addSubview(editor);
    window.contentView()->addSubview(popUp);
    Receiver receiver(&log);
    popUp->setTarget(&receiver);
    popUp->setAction(platform::action(&Receiver::act));
    auto menu = std::make_shared<platform::Menu>();
    for (const char* title : {"Low", "Medium", "High"})
        menu->addItem(std::make_shared<MenuItem>(QLatin1String(title)));
    popUp->setMenu(menu);
    // Selecting "Medium", index 1, gives the menu an item to open on that is neither its first nor
    // the one picked next.
    popUp->selectItem(menu->items().at(1));

    window.makeFirstResponder(editor);
    picker.pick = 2;
    popUp->mouseDown(mouse(Event::Type::LeftMouseDown, QPointF(70, 10)));
    EXPECT_EQ(window.firstResponder(), popUp);
    // The handler saw the selection as it was on opening, index 1, although the pick has since
    // moved it to 2.
    EXPECT_EQ(picker.positioned, menu->items().at(1).get());
    EXPECT_EQ(popUp->indexOfSelectedItem(), 2);
    // The check mark moves with the selection: the old item has to be switched off as well as the
    // new one on.
    EXPECT_EQ(menu->items().at(2)->state(), MenuItem::State::On);
    EXPECT_EQ(menu->items().at(1)->state(), MenuItem::State::Off);
    EXPECT_EQ(log, (QStringList{"edit ended", "action"}));

    // Outside the frame: focus unchanged, the menu still opens.
    window.makeFirstResponder(editor);
    popUp->mouseDown(mouse(Event::Type::LeftMouseDown, QPointF(5, 10)));
    EXPECT_EQ(window.firstResponder(), editor);
    // The count includes the first click, so the click outside the frame opened the menu exactly
    // once more.
    EXPECT_EQ(picker.shown, 2);

    // Dismissed: focus taken, nothing selected, no action.
    log.clear();
    picker.pick = 99;
    popUp->mouseDown(mouse(Event::Type::LeftMouseDown, QPointF(70, 10)));
    EXPECT_EQ(log, QStringList{"edit ended"});
    EXPECT_EQ(popUp->indexOfSelectedItem(), 2);

    editor->setNextKeyView(popUp);
    window.makeFirstResponder(editor);
    // The key is sent to the window, not to the editor, so it is the window that has to follow the
    // next key view.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(&window, &tab);
    EXPECT_EQ(window.firstResponder(), popUp);
}

namespace {

// Builds a choice list from pairs of section title and item count. Items are named after their
// section: {"A", 2} gives "A-0" and "A-1", and an untitled section gives "-0".
std::shared_ptr<EXChoiceList> sections(std::initializer_list<std::pair<const char*, int>> spec)
{
    auto list = std::make_shared<EXChoiceList>();
    for (const auto& [title, count] : spec) {
        auto section = list->addSectionWithTitle(QLatin1String(title));
        // Even items get their own number as icon index and odd ones -2, the index that asks for
        // the default image.
        for (int i = 0; i < count; ++i)
            section->addItemWithTitle(QStringLiteral("%1-%2").arg(QLatin1String(title)).arg(i),
                                      i % 2 ? -2 : i, QVariant(i));
    }
    return list;
}

// Flattens a menu into one line per item so that a whole menu compares as a list of strings. A
// submenu is described by recursion inside brackets, as in "C [C-0 @2.0 checked]".
QStringList describe(const platform::Menu& menu)
{
    QStringList out;
    for (const auto& item : menu.items()) {
        if (item->isSeparatorItem()) {
            out.append(QStringLiteral("---"));
            continue;
        }
        QString line = item->title();
        if (item->hasSubmenu())
            line += QStringLiteral(" [") + describe(*item->submenu()).join(QStringLiteral(", "))
                    + QStringLiteral("]");
        else if (item->title().contains(QLatin1Char('-'))) {
            // Only items whose title holds a hyphen, as sections() names them, show their decoded
            // tag. An empty section such as "B" has neither submenu nor hyphen and so shows none.
            const BVIndexPath path = BVIndexPath::indexPathForTag(item->tag());
            line += QStringLiteral(" @%1.%2").arg(path.section()).arg(path.row());
        }
        if (!item->isEnabled())
            line += QStringLiteral(" disabled");
        if (item->state() == MenuItem::State::On)
            line += QStringLiteral(" checked");
        out.append(line);
    }
    return out;
}

} // namespace

TEST(MenuFactory, ChoiceListsBecomeMenusWithIndexPathTags)
{
    struct Case {
        const char* name;
        std::shared_ptr<EXChoiceList> list;
        std::optional<BVIndexPath> active;
        QStringList expected;
    };
    // In the first case the path names section 5, yet row 1 is checked and its tag still says
    // section 0. In the third, the separators follow the untitled items only, the last one
    // included, and not the submenu "T".
    const Case cases[] = {
        {"one section is flat; its row alone counts", sections({{"", 2}}), BVIndexPath(5, 1),
         {"-0 @0.0", "-1 @0.1 checked"}},
        {"titled sections become submenus, an empty one disabled",
         sections({{"A", 2}, {"B", 0}, {"C", 1}}), BVIndexPath(2, 0),
         {"A [A-0 @0.0, A-1 @0.1]", "B disabled", "C [C-0 @2.0 checked]"}},
        {"untitled sections sit at the top, each followed by a separator",
         sections({{"", 1}, {"T", 1}, {"", 1}}), BVIndexPath(0, 0),
         {"-0 @0.0 checked", "---", "T [T-0 @1.0]", "-0 @2.0", "---"}},
        {"no sections, no active path", sections({}), std::nullopt, {}},
    };
    Receiver receiver(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<MenuItem> active;
        auto menu = BVMacMenuFactory::createMenuWithChoiceList(
            *c.list, std::nullopt, platform::Image(), c.active, &active, &receiver,
            platform::action(&Receiver::act));
        EXPECT_FALSE(menu->autoenablesItems());
        EXPECT_EQ(describe(*menu), c.expected);
        // An active item is reported just when a path was given and the menu has entries: true for
        // the first three cases, false for the last, where `active` stays null.
        EXPECT_EQ(active != nullptr, c.active.has_value() && !c.expected.isEmpty());
        if (active) {
            EXPECT_EQ(active->state(), MenuItem::State::On);
        }
    }
}

TEST(MenuFactory, IconsTitlesSectionItemsAndTheAction)
{
    // Solid colours let a single pixel tell which image an item received.
    QImage red(4, 4, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    QImage blue(4, 4, QImage::Format_ARGB32_Premultiplied);
    blue.fill(Qt::blue);
    // Three entries, so indexes 0 to 2 exist and the 7 used below lies beyond them. The middle one
    // is null on purpose, to show that such an entry gives no image and does not fall back to the
    // default.
    const BVImageMap icons{std::make_shared<BVMacImage>(QString(), platform::Image(red)), nullptr,
                           std::make_shared<BVMacImage>(QString(), platform::Image(red))};
    EXChoiceList list;
    list.addItemWithTitle(QStringLiteral("Icon 0"), 0, QVariant(0));
    list.addItemWithTitle(QStringLiteral("Null entry"), 1, QVariant(1));
    list.addItemWithTitle(QStringLiteral("Default"), -2, QVariant(2));
    list.addItemWithTitle(QStringLiteral("None"), -1, QVariant(3));
    list.addItemWithTitle(QStringLiteral("Beyond"), 7, QVariant(4));
    // This item is given a detail text, which the menu shows in parentheses after the title.
    auto detailed = EXChoiceListItem::itemWithTitle(QStringLiteral("Home"), QVariant(5));
    detailed->setDetailText(QStringLiteral("3"));
    list.addItem(detailed);
    QStringList log;
    Receiver receiver(&log);
    auto menu = BVMacMenuFactory::createMenuWithChoiceList(list, icons, platform::Image(blue),
                                                           std::nullopt, nullptr, &receiver,
                                                           platform::action(&Receiver::act));
    const auto& items = menu->items();
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[0]->image().representations().first().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(items[1]->image().isNull());
    EXPECT_EQ(items[2]->image().representations().first().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_TRUE(items[3]->image().isNull());
    EXPECT_TRUE(items[4]->image().isNull());
    EXPECT_EQ(items[5]->title(), QStringLiteral("Home (3)"));
    // Performing the item runs the target's action, and the recorded tag must decode to section 0,
    // row 5: the sixth item of the list's only section.
    EXPECT_TRUE(items[5]->performAction());
    EXPECT_EQ(receiver.tags, QList<int64_t>{BVIndexPath::tagForIndexPath(BVIndexPath(0, 5))});

    // The menu reads "-0", a separator, "X", "Y", so a section number is not a menu position:
    // section 2 is the item at index 3.
    auto titled = BVMacMenuFactory::createMenuWithChoiceList(
        *sections({{"", 1}, {"X", 1}, {"Y", 1}}), std::nullopt, platform::Image(), std::nullopt,
        nullptr, nullptr, {});
    EXPECT_EQ(BVMacMenuFactory::itemForSection(0, *titled)->title(), QStringLiteral("-0"));
    EXPECT_EQ(BVMacMenuFactory::itemForSection(2, *titled)->title(), QStringLiteral("Y"));
    // Sections run from 0 to 2 here; a number on either side of that range answers null.
    EXPECT_FALSE(BVMacMenuFactory::itemForSection(3, *titled));
    EXPECT_FALSE(BVMacMenuFactory::itemForSection(-1, *titled));
}
