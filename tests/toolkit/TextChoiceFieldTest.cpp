// The project line of a task row: a click chooses from the list's menu, a Command (Ctrl) click
// goes to the project instead, and the line lights up under the mouse.
#include "gui/MouseEvents.h"

#include "platform/Font.h"
#include "platform/KeyMap.h"
#include "platform/Window.h"
#include "toolkit/BVMacTextChoiceField.h"
#include "values/EXChoiceListSection.h"

#include <QApplication>
#include <QImage>

#include <cmath>

#include <gtest/gtest.h>

using platform::Menu;
using platform::MenuItem;

namespace {

// Serves as both target and delegate of the field and logs into one list, so a test can check
// which of the two was called and also in what order.
class Owner : public QObject, public BVMacTextChoiceFieldDelegate {
public:
    void picked(QObject*) { calls << QStringLiteral("picked"); }
    void textChoiceFieldDidSelectNavigation(BVMacTextChoiceField* field) override
    {
        calls << QStringLiteral("navigate to ") + field->stringValue();
    }
    QStringList calls;
};

// The section without a title and the titled one give the menu two kinds of entries: "Active"
// becomes an item with a submenu that holds Garden and Kitchen. The numbers 0, 1 and 2 are the
// values that setChoiceValue and choiceValue work with.
std::shared_ptr<EXChoiceList> projects()
{
    auto list = std::make_shared<EXChoiceList>();
    list->addSectionWithTitle(QString())->addItemWithTitle("No project", 0);
    auto active = list->addSectionWithTitle("Active");
    active->addItemWithTitle("Garden", 1);
    active->addItemWithTitle("Kitchen", 2);
    return list;
}

// Builds a fresh shown and active window for each test, because the field lights up only in the
// active one. The field is wired to the owner twice, as target for a choice and as delegate for
// navigation.
struct ProjectLine {
    ProjectLine()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        field = new BVMacTextChoiceField(QRectF(10, 10, 150, 18));
        window.contentView()->addSubview(field);
        field->setChoiceSet(projects());
        field->setTarget(&owner);
        field->setAction(platform::action(&Owner::picked));
        field->setDelegate(&owner);
        // Answers in place of a user at the menu: it notes the title of the item the menu opened
        // on, or "(top)" when there was none, then returns the item to choose.
        Menu::setPopUpHandlerForTesting(
            [this](Menu& menu, const MenuItem* on) -> std::shared_ptr<MenuItem> {
                menus << (on ? on->title() : QStringLiteral("(top)"));
                // Only items inside submenus are compared with pick; a top-level item is never
                // returned, even if its title matches. Without a match the null result stands for
                // a menu closed with no choice.
                for (const auto& item : menu.items())
                    if (item->hasSubmenu())
                        for (const auto& inner : item->submenu()->items())
                            if (inner->title() == pick)
                                return inner;
                return nullptr;
            });
    }
    // The handler is global and captures this, so it must be cleared before the fixture goes away,
    // or a menu opened later would write into a dead object.
    ~ProjectLine() { Menu::setPopUpHandlerForTesting({}); }

    platform::Window window {QSizeF(200, 40)};
    BVMacTextChoiceField* field;
    Owner owner;
    QStringList menus; // where each menu opened
    QString pick;
};

} // namespace

TEST(TextChoiceField, ACommandClickNavigatesAndAPlainClickChooses)
{
    ProjectLine line;
    line.field->setChoiceValue(1);
    EXPECT_EQ(line.field->stringValue(), "Garden");

    // The clicks of this test are 1000 apart in their time argument, so that each counts as a
    // single click.
    sendClick(line.field, QPointF(20, 9), 1000, Qt::ControlModifier); // Ctrl is Command
    EXPECT_EQ(line.owner.calls, QStringList {"navigate to Garden"});
    EXPECT_TRUE(line.menus.isEmpty());

    line.pick = "Kitchen";
    sendClick(line.field, QPointF(20, 9), 2000);
    EXPECT_EQ(line.menus, QStringList {"Active"}); // the choice lies in the Active submenu
    EXPECT_EQ(line.field->stringValue(), "Kitchen");
    EXPECT_EQ(line.field->choiceValue(), QVariant(2));
    // The log grew by "picked" alone: the Command click had not sent the action, and the plain
    // click did not navigate.
    EXPECT_EQ(line.owner.calls, (QStringList {"navigate to Garden", "picked"}));

    // Without an owner to navigate, a Command click chooses as any click does.
    line.field->setDelegate(nullptr);
    // With pick cleared neither Garden nor Kitchen matches, so the menu opens, which makes the
    // second entry in menus, but nothing is chosen and the owner's log stays at two.
    line.pick.clear();
    sendClick(line.field, QPointF(20, 9), 3000, Qt::ControlModifier);
    EXPECT_EQ(line.menus.size(), 2);
    EXPECT_EQ(line.owner.calls.size(), 2);
}

TEST(TextChoiceField, HasNoWidthWithoutAChoiceAndLightsUpOnlyInTheActiveWindow)
{
    ProjectLine line;
    line.field->setChoiceIndexPath(std::nullopt);
    EXPECT_EQ(line.field->preferredSize().width(), 0);
    line.field->setChoiceValue(2);
    EXPECT_GT(line.field->preferredSize().width(), 4);
    EXPECT_EQ(line.field->cursor().shape(), Qt::PointingHandCursor);

    line.field->setTextColor(Qt::darkGray);
    line.field->setMouseOverTextColor(Qt::blue);
    const platform::Event at(platform::Event::Type::MouseEntered, QPointF(), 0);
    line.field->mouseEntered(at);
    EXPECT_TRUE(line.field->mouseOver());
    EXPECT_EQ(line.field->textField()->textColor(), QColor(Qt::blue));
    // A pick ends the hover.
    line.pick = "Garden";
    // No exit event is sent, so the hover and its colour can only have been ended by the choice
    // itself.
    sendClick(line.field, QPointF(20, 9), 1000);
    EXPECT_FALSE(line.field->mouseOver());
    EXPECT_EQ(line.field->textField()->textColor(), QColor(Qt::darkGray));

    // The field's window stays shown but is no longer the active one, so the same enter event that
    // lit the line above must now leave it unlit.
    platform::Window other(QSizeF(50, 50));
    other.show();
    QApplication::setActiveWindow(&other);
    line.field->mouseEntered(at);
    EXPECT_FALSE(line.field->mouseOver());
    EXPECT_EQ(line.field->textField()->textColor(), QColor(Qt::darkGray));
}

TEST(TextChoiceField, IsNotFlippedSoItsOddPointOfFreeHeightLiesBelowTheIcon)
{
    ProjectLine line;
    QImage dot(14, 14, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::red);
    line.field->iconView()->setImage(platform::Image(dot));
    line.field->setChoiceValue(1);
    // Two odd free heights and an even one. For 21 the free height is 7: the frame's y is 4 and
    // the top gap 3. For 22 it is 8, and both are 4.
    for (const int height : {21, 31, 22}) {
        SCOPED_TRACE(height);
        line.field->setFrameSize(QSizeF(150, height));
        // The icon's frame stands ceil(free / 2) above the bottom edge.
        const double free = height - 14;
        EXPECT_EQ(line.field->iconView()->frame().y(), std::ceil(free / 2));
        // frame() counts from the bottom edge, while geometry() is Qt's and counts from the top,
        // so here the rounding goes the other way. QRect::bottom() is top + height - 1, hence the
        // + 1 below.
        EXPECT_EQ(line.field->iconView()->geometry().top(), int(std::floor(free / 2)));
        EXPECT_EQ(line.field->iconView()->geometry().bottom() + 1,
                  height - int(std::ceil(free / 2)));
    }
    // The field's origin is its bottom left.
    EXPECT_EQ(line.field->convertPointToView(QPointF(0, 0), nullptr), QPointF(10, 32));
}

TEST(TextChoiceField, AnIconAskedForLateSitsLeftOfTheText)
{
    // The icon view is made on the first ask, which may come before or after the field was
    // laid out; either way the text moves right of its image.
    for (const bool laidOutFirst : {false, true}) {
        SCOPED_TRACE(laidOutFirst);
        ProjectLine line;
        line.field->setChoiceValue(1);
        if (laidOutFirst)
            line.field->setFrameSize(QSizeF(150, 20));
        BVMacImageView* icon = line.field->iconView();
        // A second ask must return the same view, not make another.
        EXPECT_EQ(line.field->iconView(), icon);
        if (laidOutFirst) {
            // Without an image the view takes no room: it stays hidden and the text begins at the
            // left edge.
            EXPECT_TRUE(icon->isHidden());
            EXPECT_EQ(line.field->textField()->frame().x(), 0);
        }
        QImage dot(12, 12, QImage::Format_ARGB32_Premultiplied);
        dot.fill(Qt::red);
        icon->setImage(platform::Image(dot));
        // In the pass laid out first the size is already 150 by 20, so the icon must find its
        // place even though this call changes no size.
        line.field->setFrameSize(QSizeF(150, 20));
        EXPECT_FALSE(icon->isHidden());
        // Centred in the height: (20 - 12) / 2 = 4.
        EXPECT_EQ(icon->frame(), QRectF(0, 4, 12, 12));
        EXPECT_EQ(line.field->textField()->frame().x(), 12 + line.field->gap());
        // The preferred width is the image, the gap and the text, with the text measured in what
        // the first two leave of 10000.
        EXPECT_EQ(line.field->preferredSize().width(),
                  12 + line.field->gap()
                      + BVMacTextChoiceField::preferredSizeForLabelView(
                            *line.field->textField(), 10000 - 12 - line.field->gap())
                            .width());
    }
}

TEST(TextChoiceField, DrawsItsTextAsItsTextFieldWouldDrawItself)
{
    // The text field only holds the text: the field draws it, and must draw it where, and as,
    // the text field shown in its place would, away from the mouse and under it.
    const struct {
        const char* what;
        double height;
        bool hover;
        QString text;
    } cases[] = {
        {"even free height", 20, false, QStringLiteral("Garden")},
        {"odd free height", 21, false, QStringLiteral("Garden")},
        {"under the mouse", 18, true, QStringLiteral("Kitchen")},
        {"truncated", 18, false, QStringLiteral("A project with a name far longer than the line")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectLine line;
        line.field->setFont(platform::Font::systemFont(11));
        line.field->setTextColor(Qt::darkGray);
        line.field->setMouseOverTextColor(Qt::blue);
        line.field->setChoiceValue(1);
        // Replaces the chosen title, so that the truncated case can use a text that is not in the
        // list.
        line.field->setStringValue(c.text);
        line.field->setFrame(QRectF(10, 10, 150, c.height));
        if (c.hover)
            line.field->showMouseOver();
        // A hidden child is not rendered, so any ink in the image below comes from the field's own
        // drawing.
        EXPECT_TRUE(line.field->textField()->isHidden());
        const QSize size = line.field->geometry().size();
        QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        // Without the window's background, which would cover the field's whole frame.
        const QWidget::RenderFlags flags = QWidget::DrawChildren;
        line.field->render(&drawn, QPoint(), QRegion(), flags);

        const platform::TextField* model = line.field->textField();
        // Has the model's size but sits at the origin; the offset is applied when it is rendered
        // at the model's top left, in Qt's coordinates. Its settings must match the model's for
        // the images to be equal.
        platform::TextField shown(QRectF(QPointF(0, 0), model->frame().size()));
        shown.setDrawsBackground(false);
        shown.setBordered(false);
        shown.setEditable(false);
        shown.setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
        shown.setFont(platform::Font::systemFont(11));
        shown.setTextColor(c.hover ? QColor(Qt::blue) : QColor(Qt::darkGray));
        shown.setStringValue(c.text);
        QImage expected(size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        shown.render(&expected, model->geometry().topLeft(), QRegion(), flags);

        EXPECT_TRUE(drawn == expected);
        // Ink of the text's colour: bluish under the mouse, grey away from it.
        int bluish = 0;
        int grey = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                // Pure blue (0, 0, 255) counts as bluish, since 255 > 60, and not as grey, as blue
                // and red differ by 255. Dark grey (128, 128, 128) counts only as grey. White
                // counts as neither: 255 is not above 315, and its lightness is not below 200.
                bluish += pixel.blue() > pixel.red() + 60;
                grey += pixel.lightness() < 200 && std::abs(pixel.blue() - pixel.red()) < 20;
            }
        // Two blank images would also be equal, so the text must have left some ink, and none in
        // the other state's colour.
        EXPECT_GT(c.hover ? bluish : grey, 10);
        EXPECT_EQ(c.hover ? grey : bluish, 0);
    }
}
