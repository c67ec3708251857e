// The skinned button and the filter button: skins, title colours by the active choice, the
// preferred height, refused focus, and choices picked from the menu.
#include "platform/Window.h"
#include "toolkit/BVMacCustomFilterButton.h"
#include "values/EXChoiceListSection.h"

#include <gtest/gtest.h>

namespace {

// A single flat colour lets a test tell which skin was drawn by reading one pixel, however the 30
// by 30 image is stretched over the button.
platform::Image skin(const QColor& color)
{
    QImage bitmap(30, 30, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(color);
    return platform::Image(bitmap);
}

// The values 0, 1 and 2 sit at the paths (0, 0), (0, 1) and (1, 0), so a value and its position
// can't be mistaken for each other. The untitled and titled sections also give the menu both plain
// items and a submenu.
std::shared_ptr<EXChoiceList> filters()
{
    auto list = std::make_shared<EXChoiceList>();
    auto first = list->addSectionWithTitle(QString());
    first->addItemWithTitle(QStringLiteral("All"), QVariant(0));
    first->addItemWithTitle(QStringLiteral("Flagged"), QVariant(1));
    auto second = list->addSectionWithTitle(QStringLiteral("Projects"));
    second->addItemWithTitle(QStringLiteral("Home"), QVariant(2));
    return list;
}

class Receiver : public QObject {
public:
    void act(QObject*) { ++actions; }
    int actions = 0;
};

} // namespace

TEST(CustomFilterButton, ActiveChoiceShowsTheActiveSkinAndTitleColour)
{
    struct Case {
        std::optional<BVIndexPath> path;
        bool active;
    };
    // Having a path is not enough to be active: the very first item, (0, 0), counts the same as no
    // choice. The last case shows that item 0 of a later section does count.
    const Case cases[] = {{std::nullopt, false},
                          {BVIndexPath(0, 0), false},
                          {BVIndexPath(0, 1), true},
                          {BVIndexPath(1, 0), true}};
    for (const Case& c : cases) {
        platform::Window window(QSizeF(100, 40));
        auto* button = new BVMacCustomFilterButton(QRectF(0, 0, 80, 26));
        window.contentView()->addSubview(button);
        button->setCustomImage(skin(Qt::gray));
        button->setCustomActiveImage(skin(Qt::blue));
        button->setNormalTitleColor(Qt::black);
        button->setActiveTitleColor(Qt::white);
        EXPECT_EQ(button->titleLabel()->textColor(), QColor(Qt::black)); // before any choice
        button->setChoiceIndexPath(c.path);
        EXPECT_EQ(button->hasSelectedChoiceIndexPath(), c.active);
        EXPECT_EQ(button->titleLabel()->textColor(), c.active ? QColor(Qt::white)
                                                              : QColor(Qt::black));
        // The point (40, 13) is the middle of the 80 by 26 button, which sits at the window's
        // origin.
        EXPECT_EQ(window.grab().toImage().pixelColor(40, 13),
                  c.active ? QColor(Qt::blue) : QColor(Qt::gray));
    }
}

TEST(CustomFilterButton, PickingFromTheMenuSetsTheChoiceAndSendsTheAction)
{
    // The handler stands in for a user's click, so showPopUpMenu returns with an item already
    // picked. It is held statically, outside this test, and has to be cleared at the end or it
    // would answer menus opened by later tests.
    platform::Menu::setPopUpHandlerForTesting(
        [](platform::Menu& menu, const platform::MenuItem*) -> std::shared_ptr<platform::MenuItem> {
            // The titled section is a submenu: pick its first item.
            for (const auto& item : menu.items())
                if (item->hasSubmenu())
                    return item->submenu()->items().first();
            return nullptr;
        });
    BVMacCustomFilterButton button(QRectF(0, 0, 80, 26));
    Receiver receiver;
    button.setTarget(&receiver);
    button.setAction(platform::action(&Receiver::act));
    button.setChoiceList(filters());
    button.setChoiceValue(QVariant(1));
    EXPECT_EQ(button.choiceIndexPath(), BVIndexPath(0, 1));
    button.showPopUpMenu();
    EXPECT_EQ(button.choiceIndexPath(), BVIndexPath(1, 0));
    EXPECT_EQ(button.choiceValue(), QVariant(2));
    // The count is 1 although the choice changed twice: setting a value from code sends no action,
    // only the pick does.
    EXPECT_EQ(receiver.actions, 1);
    // No item carries 42, so the choice becomes empty instead of staying on the item picked
    // before.
    button.setChoiceValue(QVariant(42));
    EXPECT_FALSE(button.choiceIndexPath());
    platform::Menu::setPopUpHandlerForTesting({});
}

TEST(CustomButton, HeightFocusAndBackground)
{
    platform::Window window(QSizeF(200, 60));
    window.setBackgroundColor(Qt::white);
    auto* button = new BVMacCustomButton(QRectF(10, 10, 120, 30));
    window.contentView()->addSubview(button);
    // The height is 26 for an empty and for a long title, independent of the frame's 30. Only the
    // width follows the text, and it may exceed the frame's 120.
    for (const char* title : {"", "A much longer title than the button"}) {
        button->setTitle(QLatin1String(title));
        EXPECT_EQ(button->preferredSize().height(), 26);
    }
    EXPECT_GT(button->preferredSize().width(), 150);
    // The label is centred at its text's height.
    button->setTitle(QStringLiteral("Today"));
    button->applyLayout();
    const QRectF label = button->titleLabel()->frame();
    EXPECT_EQ(label.width(), 120);
    EXPECT_NEAR(label.center().y(), 15, 1);

    EXPECT_TRUE(window.makeFirstResponder(button));
    // Focus is dropped first, so the refusal below is a fresh request and not a button that merely
    // kept the keyboard.
    window.makeFirstResponder(nullptr);
    button->setAllowsKeyboardAccess(false);
    EXPECT_FALSE(window.makeFirstResponder(button));

    // The sampled point (70, 25) is the button's centre, where title text would be drawn; an empty
    // title keeps glyphs out of the colour checks.
    button->setTitle(QString());
    button->setDrawsBackground(false);
    EXPECT_EQ(window.grab().toImage().pixelColor(70, 25), QColor(Qt::white));
    button->setDrawsBackground(true);
    EXPECT_NE(window.grab().toImage().pixelColor(70, 25), QColor(Qt::white)); // platform look
    button->setCustomImage(skin(Qt::green));
    button->setCustomSelectedImage(skin(Qt::red));
    EXPECT_EQ(window.grab().toImage().pixelColor(70, 25), QColor(Qt::green));
    // Highlighting swaps to the selected skin, which therefore has to be set beforehand for red to
    // appear.
    button->setHighlighted(true);
    EXPECT_EQ(window.grab().toImage().pixelColor(70, 25), QColor(Qt::red));
}
