// The small choice controls of a task row: the icon of a category or priority, the repeat
// indicator, and the menus they pop up; a pick becomes the choice and reaches the owner.
#include "gui/MouseEvents.h"

#include "detail/BVMacChoiceButton.h"
#include "detail/BVMacImageChoiceView.h"
#include "detail/BVMacIndicatorChoiceView.h"
#include "platform/Window.h"
#include "toolkit/BVMacImage.h"
#include "toolkit/BVMacMenuFactory.h"
#include "values/EXChoiceListSection.h"

#include <QApplication>

#include <gtest/gtest.h>

using platform::Menu;
using platform::MenuItem;

namespace {

// One opaque colour all over, so that a single pixel is enough to tell which image is shown.
std::shared_ptr<BVMacImage> solid(const QColor& color, int size = 12)
{
    QImage bitmap(size, size, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(color);
    return std::make_shared<BVMacImage>(QString(), platform::Image(bitmap));
}

// An invalid colour stands for no image, which lets the tables below expect "nothing shown" as a
// plain value.
QColor colourOf(const platform::Image& image)
{
    return image.isNull() ? QColor() : image.representations().first().pixelColor(0, 0);
}

// Priorities: none, low, high; "urgent" points past the icons.
std::shared_ptr<EXChoiceList> priorities()
{
    // The second argument is the item's value, the third its place in the icon map. For "Urgent"
    // the value 7 and the icon 3 differ, and a map of three icons has no entry 3.
    auto list = std::make_shared<EXChoiceList>();
    list->addItemWithTitle("None", 0, 0);
    list->addItemWithTitle("Low", 1, 1);
    list->addItemWithTitle("High", 2, 2);
    list->addItemWithTitle("Urgent", 7, 3);
    return list;
}

// An invalid colour becomes an empty entry and is not left out, so later icons keep their places:
// in gray, invalid, red the red one is still number 2.
BVImageMap icons(const QList<QColor>& colours)
{
    BVImageMap map;
    for (const QColor& colour : colours)
        map.append(colour.isValid() ? solid(colour) : nullptr);
    return map;
}

// Picks the menu item with a title, and notes the menu's titles and where it was positioned.
struct MenuPicker {
    // The handler is shared by all menus and captures this object's address, so a picker must stay
    // where it was made, and two must not be alive at once: the second replaces the first one's
    // handler, and whichever goes first removes it.
    explicit MenuPicker(QString title = QString()) : pick(std::move(title))
    {
        Menu::setPopUpHandlerForTesting(
            [this](Menu& menu, const MenuItem* on) -> std::shared_ptr<MenuItem> {
                ++shown;
                // Only the latest menu's titles are kept, and only those of its top level, while
                // the count of menus shown goes on.
                titles.clear();
                positionedOn = on ? on->title() : QString();
                std::shared_ptr<MenuItem> picked;
                for (const auto& item : menu.items()) {
                    titles << item->title();
                    // The title is read each time a menu opens, so a test can change it between
                    // clicks. Separators are skipped so that an empty title cannot pick one.
                    // Without a match the result is null, which stands for a dismissed menu.
                    if (!item->isSeparatorItem() && item->title() == pick)
                        picked = item;
                }
                return picked;
            });
    }
    // Without this the handler would outlive the object it points to.
    ~MenuPicker() { Menu::setPopUpHandlerForTesting({}); }
    QString pick;
    int shown = 0;
    QStringList titles;
    QString positionedOn;
};

// Keeps each sender in order, so a pick reported twice shows as two entries.
class Owner : public QObject {
public:
    void picked(QObject* sender) { senders << sender; }
    QList<QObject*> senders;
};

// The window is made active as well as shown, because the repeat indicator reacts to the mouse
// only in an active window.
struct ActiveWindow {
    ActiveWindow()
    {
        window.show();
        QApplication::setActiveWindow(&window);
    }
    platform::Window window {QSizeF(200, 100)};
};

} // namespace

TEST(ImageChoiceView, ShowsTheChosenItemsIconOnlyWithListAndIcons)
{
    struct Case {
        const char* name;
        std::function<void(BVMacImageChoiceView&)> choose;
        QColor shown; // invalid: no image
        // The index as the view keeps it, which need not be one the list has.
        int64_t index;
    };
    // The second icon is left empty on purpose. A value is looked up: 2 is item 2 with icon 2,
    // red, and 42 is not found and gives -1. An index is stored as given, even 9 in a list of
    // four; only the image goes.
    const Case cases[] = {
        {"first", [](auto& v) { v.setChoiceIndex(0); }, Qt::gray, 0},
        {"by value", [](auto& v) { v.setChoiceValue(2); }, Qt::red, 2},
        {"icon index past the map", [](auto& v) { v.setChoiceIndex(3); }, QColor(), 3},
        {"empty slot", [](auto& v) { v.setChoiceIndex(1); }, QColor(), 1},
        {"negative index", [](auto& v) { v.setChoiceIndex(-1); }, QColor(), -1},
        {"value not in the list", [](auto& v) { v.setChoiceValue(42); }, QColor(), -1},
        {"item not in the list", [](auto& v) { v.setChoiceIndex(9); }, QColor(), 9},
    };
    for (const Case& c : cases) {
        BVMacImageChoiceView view;
        view.setChoiceSet(priorities());
        view.setIconMap(icons({Qt::gray, QColor(), Qt::red}));
        // Starts with the gray icon showing, so a case that expects no image proves that the image
        // was taken away.
        view.setChoiceIndex(0);
        c.choose(view);
        EXPECT_EQ(colourOf(view.image()), c.shown) << c.name;
        EXPECT_EQ(view.choiceIndex(), c.index) << c.name;
    }

    // Without icons the view keeps what it shows, but the choice is stored.
    BVMacImageChoiceView bare;
    bare.setChoiceSet(priorities());
    bare.setChoiceIndex(2);
    EXPECT_FALSE(bare.hasImage());
    // The value and the title come from the list, so they need no icons.
    EXPECT_EQ(bare.choiceValue(), QVariant(2));
    EXPECT_EQ(bare.choiceTitle(), "High");
}

TEST(ImageChoiceView, AClickPopsTheMenuAndAPickReachesTheOwner)
{
    Owner owner;
    BVMacImageChoiceView view(QRectF(0, 0, 16, 16));
    view.setChoiceSet(priorities());
    view.setIconMap(icons({Qt::gray, Qt::green, Qt::red}));
    // Other colours than the view's own icons, so that a mix-up of the two maps shows.
    view.setSmallIconMap(icons({Qt::black, Qt::blue, Qt::yellow}));
    view.setChoiceIndex(1);
    view.setTarget(&owner);
    view.setAction(platform::action(&Owner::picked));
    EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);

    // The menu shows the small icons, with the current choice checked.
    std::shared_ptr<MenuItem> active;
    const auto menu = view.createPopUpMenuWithActiveMenuItem(&active);
    ASSERT_EQ(menu->numberOfItems(), 4);
    EXPECT_EQ(colourOf(menu->items().at(1)->image()), QColor(Qt::blue));
    // "Urgent" asks for icon 3 of a map that ends at 2: the item stays in the menu, only without
    // an image.
    EXPECT_TRUE(menu->items().at(3)->image().isNull());
    ASSERT_TRUE(active);
    EXPECT_EQ(active->title(), "Low");

    MenuPicker picker("High");
    sendClick(&view, QPointF(8, 8), 1000);
    EXPECT_EQ(picker.shown, 1);
    // The menu opened on the choice as it was before the pick.
    EXPECT_EQ(picker.positionedOn, "Low");
    EXPECT_EQ(view.choiceIndex(), 2);
    EXPECT_EQ(colourOf(view.image()), QColor(Qt::red));
    EXPECT_EQ(owner.senders, QList<QObject*> {&view});

    // Dismissing the menu changes nothing and tells nobody.
    picker.pick.clear();
    sendClick(&view, QPointF(8, 8), 2000);
    EXPECT_EQ(view.choiceIndex(), 2);
    EXPECT_EQ(owner.senders.size(), 1);
}

TEST(ImageChoiceView, AChoiceInASubmenuPositionsTheMenuOnItsSection)
{
    auto list = std::make_shared<EXChoiceList>();
    list->addSectionWithTitle("Work")->addItemWithTitle("Office", 1);
    auto home = list->addSectionWithTitle("Home");
    home->addItemWithTitle("Garden", 2);
    home->addItemWithTitle("Kitchen", 3);
    BVMacImageChoiceView view(QRectF(0, 0, 16, 16));
    view.setChoiceSet(list);
    view.setChoiceValue(3);
    // The path is section, then item, both from zero: value 3 is the second item of the second
    // section.
    EXPECT_EQ(view.choiceIndexPath(), BVIndexPath(1, 1));
    // No title to pick, so the menu is only looked at and then dismissed.
    MenuPicker picker;
    view.showPopUpMenu();
    // Titled sections become submenus, so the top level has the two sections and none of their
    // items.
    EXPECT_EQ(picker.titles, (QStringList {"Work", "Home"}));
    EXPECT_EQ(picker.positionedOn, "Home");

    // The lookup by path searches the submenus too.
    std::shared_ptr<MenuItem> active;
    const auto menu = view.createPopUpMenuWithActiveMenuItem(&active);
    EXPECT_EQ(BVMacMenuFactory::itemForIndexPath(BVIndexPath(1, 1), *menu), active);
    EXPECT_EQ(BVMacMenuFactory::itemForIndexPath(BVIndexPath(0, 0), *menu)->title(), "Office");
    // There is no third section; a path past the end gives null.
    EXPECT_EQ(BVMacMenuFactory::itemForIndexPath(BVIndexPath(2, 0), *menu), nullptr);
}

TEST(IndicatorChoiceView, TheRepeatIndicatorShowsForAChoiceOrUnderTheMouse)
{
    ActiveWindow active;
    Owner owner;
    auto* view = new BVMacIndicatorChoiceView(QRectF(10, 10, 16, 16));
    active.window.contentView()->addSubview(view);
    auto repeats = std::make_shared<EXChoiceList>();
    for (const char* title : {"Never", "Daily", "Weekly", "Monthly"})
        repeats->addItemWithTitle(title, QString::fromUtf8(title));
    view->setChoiceSet(repeats);
    view->setIndicatorImage(solid(Qt::darkGray));
    view->setHighlightedIndicatorImage(solid(Qt::blue));
    view->setTarget(&owner);
    view->setAction(platform::action(&Owner::picked));

    struct Step {
        const char* name;
        std::function<void()> act;
        QColor shown;
    };
    // The handlers are called directly, so one event without a real position serves for entering
    // and leaving alike.
    const platform::Event none(platform::Event::Type::MouseEntered, QPointF(), 0);
    MenuPicker picker("Monthly");
    // The steps build on each other and must run in this order. Index 0, "Never", counts as no
    // repeat: nothing shows until the mouse enters, and then the blue image does. A real choice
    // shows the dark image even under the mouse.
    const Step steps[] = {
        {"no repeat", [&] { view->setChoiceIndex(0); }, QColor()},
        {"hovered", [&] { view->mouseEntered(none); }, Qt::blue},
        {"left", [&] { view->mouseExited(none); }, QColor()},
        {"no choice at all", [&] { view->setChoiceIndexPath(std::nullopt); }, QColor()},
        {"picked monthly while hovered",
         [&] {
             view->mouseEntered(none);
             sendClick(view, QPointF(8, 8), 1000);
         },
         Qt::darkGray},
        {"weekly by value", [&] { view->setChoiceValue("Weekly"); }, Qt::darkGray},
        {"hovered without a highlighted image",
         [&] {
             view->setHighlightedIndicatorImage(nullptr);
             view->mouseEntered(none);
         },
         Qt::darkGray},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(colourOf(view->image()), step.shown) << step.name;
    }
    // Only the pick from the menu was reported; the choices set by the steps in code were not.
    EXPECT_EQ(owner.senders, QList<QObject*> {view});
    EXPECT_EQ(view->choiceIndex(), 2);

    // A window in the background does not light the indicator up.
    view->mouseExited(none);
    view->setChoiceIndex(0);
    // Puts back the image the last step removed. With index 0 and that image in place, only the
    // inactive window can keep the indicator dark.
    view->setHighlightedIndicatorImage(solid(Qt::blue));
    platform::Window other(QSizeF(50, 50));
    other.show();
    QApplication::setActiveWindow(&other);
    view->mouseEntered(none);
    EXPECT_FALSE(view->mouseOver());
    EXPECT_FALSE(view->hasImage());
}

TEST(ChoiceButton, ShowsTheChosenValueAlsoFromASubmenuAndReportsPicks)
{
    // A section without a title puts its items straight into the menu, while "Work" becomes a
    // submenu. It still counts as section 0, so "Travel" has the path (1, 1).
    auto list = std::make_shared<EXChoiceList>();
    auto plain = list->addSectionWithTitle(QString());
    plain->addItemWithTitle("No project", 0);
    auto work = list->addSectionWithTitle("Work");
    work->addItemWithTitle("Office", 1);
    work->addItemWithTitle("Travel", 2);
    Owner owner;
    ActiveWindow active;
    auto* button = new BVMacChoiceButton(QRectF(0, 0, 160, 24));
    active.window.contentView()->addSubview(button);
    button->setTarget(&owner);
    button->setAction(platform::action(&Owner::picked));
    button->updateChoiceList(list, nullptr, 2);

    // "Travel" lies in the Work submenu: the menu opens on Work, Travel is checked.
    ASSERT_TRUE(button->selectedItem());
    EXPECT_EQ(button->selectedItem()->title(), "Work");
    // The check mark belongs to the item chosen, not to the submenu that leads to it.
    EXPECT_EQ(button->selectedItem()->state(), MenuItem::State::Off);
    const auto travel = BVMacMenuFactory::itemForIndexPath(BVIndexPath(1, 1), *button->menu());
    ASSERT_TRUE(travel);
    EXPECT_EQ(travel->state(), MenuItem::State::On);

    // The user picks "No project" from the top level.
    QString positionedOn;
    // The handler refers to a local variable, so it is removed right after the click.
    Menu::setPopUpHandlerForTesting([&](Menu& menu, const MenuItem* on) {
        positionedOn = on ? on->title() : QString();
        return menu.items().at(0);
    });
    sendClick(button, QPointF(20, 12), 1000);
    Menu::setPopUpHandlerForTesting({});
    EXPECT_EQ(positionedOn, "Work");
    EXPECT_EQ(button->choiceValue(), QVariant(0));
    // The same item object as before: the pick has to take the mark off the existing item.
    EXPECT_EQ(travel->state(), MenuItem::State::Off);
    EXPECT_EQ(button->selectedItem()->title(), "No project");
    EXPECT_EQ(owner.senders, QList<QObject*> {button});
    // The click also gives the button the keyboard focus.
    EXPECT_EQ(active.window.firstResponder(), button);

    // A value the list does not have selects nothing.
    button->setChoiceValue(99);
    EXPECT_EQ(button->selectedItem(), nullptr);
}
