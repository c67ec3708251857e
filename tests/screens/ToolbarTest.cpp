/*
 * Drives the context toolbar and its toggle variant from outside and compares button types,
 * frames, colours, pixels and delegate calls with fixed expectations. Adding an item creates its
 * button at the same position, but the tests read frames only after the toolbar has a size and
 * setNeedsApplyLayout has run. Clicks are aimed at a centre taken from those frames, so layout has
 * to come first. The toggle tests start from ToggleRow, a laid-out row of three with a recording
 * delegate and the first button on.
 */
#include "Recorders.h"
#include "gui/MouseEvents.h"

#include "platform/DisplayRequests.h"
#include "screens/BVMacToggleToolbar.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The index is the item's own number, not its position: item(7) added to an empty toolbar sits at
// position 0 and its button has tag 7. Without a title argument the title is a null string.
std::shared_ptr<BVMacContextToolbarItem> item(int64_t index, const QString& title = QString())
{
    auto made = std::make_shared<BVMacContextToolbarItem>(index, QStringLiteral("item%1").arg(index));
    made->setTitle(title);
    return made;
}

// Walks positions 0 to countItems() - 1, so it relies on one button per item, in the order of
// adding.
QList<uint32_t> buttonTypes(const BVMacContextToolbar& toolbar)
{
    QList<uint32_t> types;
    for (int64_t i = 0; i < toolbar.countItems(); ++i)
        types << toolbar.buttonAtIndex(i)->type();
    return types;
}

// The point is in the view's own coordinates, hence the frame's origin is left out. A 59 by 26
// button at x = 118 gives (29.5, 13), not (147.5, 13). The view needs its laid-out frame by then;
// an empty frame would give (0, 0).
QPointF centreOf(const platform::View* view)
{
    return QPointF(view->frame().width() / 2, view->frame().height() / 2);
}

struct ToggleRow {
    // The delegate is set before any item is added, so a call made while the first button turns
    // itself on would show up in delegate.calls and break the exact comparisons below.
    ToggleRow()
    {
        toolbar.setToolbarIdentifier("Scopes");
        toolbar.setDelegate(&delegate);
        for (int i = 0; i < 3; ++i)
            toolbar.addItem(item(i, QStringLiteral("S%1").arg(i)));
        // The preferred size is asked for after the items are in, because it grows with them:
        // three buttons of 59 make 177. Asked earlier, it would not fit the row.
        toolbar.setFrame(QRectF(QPointF(0, 0), toolbar.preferredSize()));
        toolbar.setNeedsApplyLayout();
    }
    // One number per button in position order, 1 for on and 0 for off, so a whole row can be
    // compared at once.
    QList<int> states() const
    {
        QList<int> result;
        for (int64_t i = 0; i < toolbar.countItems(); ++i)
            result << toolbar.buttonAtIndex(i)->state();
        return result;
    }
    // Declared before the toolbar, which is given its address: members are destroyed in reverse
    // order, so the delegate outlives the toolbar.
    RecordingDelegate delegate;
    BVMacToggleToolbar toolbar;
};

} // namespace

TEST(ContextToolbar, ButtonTypesFollowTheirPlaceAsItemsAreAdded)
{
    BVMacContextToolbar toolbar;
    // Type 1 is the first or only button, 2 a middle one, 3 the last. Adding must also change the
    // neighbour: with the fourth item the former last button goes from 3 to 2.
    const QList<QList<uint32_t>> expected = {{1}, {1, 3}, {1, 2, 3}, {1, 2, 2, 3}};
    for (int i = 0; i < expected.size(); ++i) {
        toolbar.addItem(item(i));
        EXPECT_EQ(buttonTypes(toolbar), expected.at(i)) << "after item " << i;
    }
    // After removal the place has to be worked out afresh: the next item is first again and gets
    // type 1, not the 3 of an item appended to a filled row.
    toolbar.removeAllItems();
    EXPECT_EQ(toolbar.countItems(), 0);
    EXPECT_TRUE(toolbar.subviews().isEmpty());
    toolbar.addItem(item(7));
    EXPECT_EQ(buttonTypes(toolbar), QList<uint32_t>{1});
    EXPECT_EQ(toolbar.buttonAtIndex(0)->tag(), 7);
}

TEST(ContextToolbar, LaysButtonsOutFromEitherSide)
{
    struct Case {
        int64_t alignment;
        double width;
        QRectF first, second;
    };
    // Both buttons are 37 wide with a margin of 10 at the aligned side. Left: 10, then 10 + 37 =
    // 47. Right: 300 - 10 - 2 * 37 = 216, then 253, so the order stays the same. The vertical
    // place is (44 - 26) / 2 = 9.
    const Case cases[] = {
        {BVMacContextToolbar::LeftAligned, 200, QRectF(10, 9, 37, 26), QRectF(47, 9, 37, 26)},
        {BVMacContextToolbar::RightAligned, 300, QRectF(216, 9, 37, 26), QRectF(253, 9, 37, 26)},
    };
    for (const Case& c : cases) {
        BVMacContextToolbar toolbar;
        toolbar.addItem(item(0));
        toolbar.addItem(item(1));
        toolbar.setAlignment(c.alignment);
        toolbar.setFrame(QRectF(0, 0, c.width, 44));
        toolbar.setNeedsApplyLayout();
        EXPECT_EQ(toolbar.buttonAtIndex(0)->frame(), c.first) << c.alignment;
        EXPECT_EQ(toolbar.buttonAtIndex(1)->frame(), c.second) << c.alignment;
    }
}

TEST(ContextToolbar, IndexesOutsideTheItemsAreRefusedSafely)
{
    BVMacContextToolbar toolbar;
    toolbar.addItem(item(0));
    // With one item, 1 is the first index past the end; -1 checks the lower bound.
    for (int64_t index : {-1, 1, 1000}) {
        EXPECT_EQ(toolbar.itemAtIndex(index), nullptr);
        toolbar.setItemEnabled(false, index);
        toolbar.setHighlightedIcon(solidImage(4, 4, Qt::red), index);
    }
    // The only button must be unchanged, which rules out an index being moved to the nearest valid
    // one. The valid index 0 then shows that the setter does work.
    EXPECT_TRUE(toolbar.buttonAtIndex(0)->isEnabled());
    EXPECT_TRUE(toolbar.buttonAtIndex(0)->highlightedImage().isNull());
    toolbar.setItemEnabled(false, 0);
    EXPECT_FALSE(toolbar.buttonAtIndex(0)->isEnabled());
}

TEST(ContextToolbar, ReportsThePressedItemAndKeepsTheLastDefault)
{
    RecordingDelegate delegate;
    BVMacContextToolbar toolbar(QRectF(0, 0, 200, 44));
    toolbar.setToolbarIdentifier("NavigationToolbar");
    for (int i = 0; i < 3; ++i) {
        // The indexes 0, 10 and 20 differ from the positions, so "20" in the recorded call proves
        // that the item's index is reported and not position 2.
        auto made = item(i * 10);
        // Items 0 and 1 both ask to be the default; the later one wins, and the third, which does
        // not ask, leaves that alone.
        made->setDefaultButton(i != 2);
        toolbar.addItem(made);
    }
    toolbar.setNeedsApplyLayout();
    EXPECT_EQ(toolbar.defaultToolbarButton(), toolbar.buttonAtIndex(1));
    // No delegate is set yet, so this press must pass without effect. The press on the disabled
    // button further down adds nothing either, which leaves one call out of three clicks.
    sendClick(toolbar.buttonAtIndex(2), centreOf(toolbar.buttonAtIndex(2)), 1000);
    toolbar.setDelegate(&delegate);
    sendClick(toolbar.buttonAtIndex(2), centreOf(toolbar.buttonAtIndex(2)), 2000);
    toolbar.setItemEnabled(false, 0);
    sendClick(toolbar.buttonAtIndex(0), centreOf(toolbar.buttonAtIndex(0)), 3000);
    EXPECT_EQ(delegate.calls, QStringList{"item NavigationToolbar 20"});
    // The default button goes away with its item, so a pointer kept past this would refer to a
    // removed button.
    toolbar.removeAllItems();
    EXPECT_EQ(toolbar.defaultToolbarButton(), nullptr);
}

TEST(ContextToolbar, TitleViewIsCentredAndEmptyForAnEmptyTitle)
{
    BVMacContextToolbar toolbar(QRectF(0, 0, 200, 44));
    toolbar.addItem(item(0, "Edit"));
    toolbar.addItem(item(1, ""));
    toolbar.setNeedsApplyLayout();
    const auto* titled = toolbar.buttonAtIndex(0)->titleView();
    EXPECT_EQ(titled->stringValue(), "Edit");
    EXPECT_GT(titled->frame().height(), 0);
    // The title view takes the full button width of 37, and its middle lies at half the height, 26
    // / 2 = 13. The text height depends on the font, hence the tolerance of half a pixel.
    EXPECT_EQ(titled->frame().width(), 37);
    EXPECT_NEAR(titled->frame().center().y(), 13, 0.5);
    EXPECT_EQ(toolbar.buttonAtIndex(1)->titleView()->stringValue(), "");
    EXPECT_EQ(toolbar.buttonAtIndex(1)->titleView()->frame().height(), 0);
}

TEST(ToggleToolbar, OneButtonIsOnAndOnlyTheUserPressReachesTheDelegate)
{
    ToggleRow row;
    EXPECT_EQ(row.toolbar.preferredSize(), QSizeF(177, 26));
    EXPECT_EQ(row.toolbar.buttonAtIndex(2)->frame(), QRectF(118, 0, 59, 26));
    EXPECT_EQ(row.states(), (QList<int>{1, 0, 0}));

    auto* third = row.toolbar.buttonAtIndex(2);
    sendClick(third, centreOf(third), 1000);
    EXPECT_EQ(row.states(), (QList<int>{0, 0, 1}));
    EXPECT_EQ(row.delegate.calls, QStringList{"item Scopes 2"});

    // Pressing the button that is already on neither turns it off nor reports again; a row with
    // items keeps one button on.
    sendClick(third, centreOf(third), 2000);
    EXPECT_EQ(row.states(), (QList<int>{0, 0, 1}));
    EXPECT_EQ(row.delegate.calls.size(), 1);

    // 3 equals the item count and is the first index out of range. A refused index must leave the
    // active button on, not clear the row.
    for (int64_t index : {5, -1, 3})
        row.toolbar.setActiveItemIndex(index);
    EXPECT_EQ(row.states(), (QList<int>{0, 0, 1}));
    // A change made in code moves the state but is not reported: the call count stays at the one
    // user press.
    row.toolbar.setActiveItemIndex(1);
    EXPECT_EQ(row.states(), (QList<int>{0, 1, 0}));
    EXPECT_EQ(row.toolbar.activeToggleButton(), row.toolbar.buttonAtIndex(1));
    EXPECT_EQ(row.delegate.calls.size(), 1);

    // Button 1 was active before the removal. The new row starts with its first button on, so the
    // old active index does not carry over.
    row.toolbar.removeAllItems();
    row.toolbar.addItem(item(0));
    row.toolbar.addItem(item(1));
    EXPECT_EQ(row.states(), (QList<int>{1, 0}));
}

TEST(ToggleToolbar, TitleColoursFollowTheState)
{
    ToggleRow row;
    const QColor off(57, 56, 56);
    row.toolbar.setTitleNormalColor(Qt::blue); // only later buttons take it
    auto* first = static_cast<BVMacToggleToolbarButton*>(row.toolbar.buttonAtIndex(0));
    auto* second = static_cast<BVMacToggleToolbarButton*>(row.toolbar.buttonAtIndex(1));
    EXPECT_EQ(first->titleView()->textColor(), QColor(Qt::white));
    EXPECT_EQ(second->titleView()->textColor(), QColor(Qt::black));
    // Unlike the normal colour, this one does reach buttons that exist already: the second button
    // turns yellow once it is on.
    row.toolbar.setTitleHighlightedColor(Qt::yellow);
    row.toolbar.setActiveItemIndex(1);
    EXPECT_EQ(second->titleView()->textColor(), QColor(Qt::yellow));
    row.toolbar.addItem(item(3));
    auto* fourth = static_cast<BVMacToggleToolbarButton*>(row.toolbar.buttonAtIndex(3));
    EXPECT_EQ(fourth->titleNormalColor(), QColor(Qt::blue));
    EXPECT_NE(fourth->titleNormalColor(), off);
}

TEST(ToggleToolbar, MiddleButtonsDrawTheCentreSkinWhereAPlainToolbarDrawsNone)
{
    // A plain middle button paints nothing of its own; a toggle middle button its skin, which
    // darkens when on.
    BVMacContextToolbar plain(QRectF(0, 0, 200, 26));
    ToggleRow row;
    for (int i = 0; i < 3; ++i)
        plain.addItem(item(i));
    plain.setLeft(0);
    plain.setNeedsApplyLayout();
    auto pixelAt = [](platform::View* view, const QPoint& point) {
        return view->grab().toImage().pixelColor(point);
    };
    // Near the middle of a 59 by 26 toggle button and still inside the narrower plain one, which
    // is 37 wide, so one point serves both.
    const QPoint inside(29, 13);
    EXPECT_TRUE(plain.buttonAtIndex(1)->activeImage().isNull());
    // Nothing but the window background the grab starts from.
    EXPECT_EQ(pixelAt(plain.buttonAtIndex(1), inside),
              plain.buttonAtIndex(1)->palette().color(QPalette::Window));
    const QColor off = pixelAt(row.toolbar.buttonAtIndex(1), inside);
    // Full opacity and a light tone show that the skin covers this point when off; the darker,
    // bluish pixel after activation must come from another skin.
    EXPECT_EQ(off.alpha(), 255);
    EXPECT_GT(off.lightness(), 200);
    row.toolbar.setActiveItemIndex(1);
    const QColor on = pixelAt(row.toolbar.buttonAtIndex(1), inside);
    EXPECT_LT(on.lightness(), 160);
    EXPECT_GT(on.blue(), on.red());
}

TEST(ToggleToolbar, DrawingLeavesTheTitlesAloneAndAClickRecoloursThem)
{
    ToggleRow row;
    auto* first = static_cast<BVMacToggleToolbarButton*>(row.toolbar.buttonAtIndex(0));
    auto* third = static_cast<BVMacToggleToolbarButton*>(row.toolbar.buttonAtIndex(2));
    // A paint that recoloured the titles would ask for the next paint, for ever.
    const int64_t before = platform::displayRequestsWhileDrawing();
    // The counter is not tied to this toolbar, so it is compared with its value from before the
    // two paints, not with zero.
    row.toolbar.grab();
    row.toolbar.grab();
    EXPECT_EQ(platform::displayRequestsWhileDrawing(), before);

    // The state a click changes recolours the titles at once, with no paint in between.
    sendClick(third, centreOf(third), 1000);
    EXPECT_EQ(third->titleView()->textColor(), QColor(Qt::white));
    EXPECT_EQ(first->titleView()->textColor(), QColor(Qt::black));
    // A colour given to an existing button shows at once too.
    third->setTitleHighlightedColor(Qt::yellow);
    EXPECT_EQ(third->titleView()->textColor(), QColor(Qt::yellow));
}
