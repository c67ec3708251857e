/*
 * Checks where a title bar places its parts, which height it asks for, what it reports to its
 * delegate and what it paints. Each test builds its own Bar, a 64-high title bar wired to a
 * recording delegate, and sets properties on it. Tests that read frames call layout() first, then
 * compare the result with exact coordinates. Clicks are sent to the bar's subviews and arrive as
 * strings in delegate.calls, while the drawing tests render into images and sample single pixels.
 */
#include "Recorders.h"
#include "gui/MouseEvents.h"

#include <QPainter>
#include <QPicture>

#include <gtest/gtest.h>

namespace {

// Builds two sections: "All projects" and "Garden" in the first, "Home" alone in an untitled
// second one. A choice is reported as section and row, so "Home" comes back as 1,0.
std::shared_ptr<EXChoiceList> filterChoices()
{
    auto list = std::make_shared<EXChoiceList>();
    list->addItemWithTitle("All projects", 0);
    list->addItemWithTitle("Garden", 12);
    auto second = list->addSectionWithTitle(QString());
    second->addItemWithTitle("Home", 13);
    return list;
}

// Keeps a title bar and its delegate together. The delegate is declared before the bar, so it is
// destroyed after it and the pointer given to setDelegate stays valid for the bar's whole life.
struct Bar {
    explicit Bar(double width = 600)
    {
        bar.setFrame(QRectF(0, 0, width, 64));
        bar.setDelegate(&delegate);
    }
    // Must be called again after a property change before frames are read, since the expected
    // coordinates are those of an applied layout.
    void layout() { bar.setNeedsApplyLayout(); }
    RecordingDelegate delegate;
    BVMacTitleBar bar;
};

} // namespace

TEST(TitleBar, PlacesFilterScopesLabelIconAndTitleFromTheRight)
{
    // One row of inputs and the expected horizontal positions in a bar 600 wide. An invalid QSize
    // means that no status icon is set.
    struct Case {
        const char* name;
        bool filter;
        int scopes;
        QString scopeLabel;
        QSize icon;
        // A value of -1 stands for a view that is expected to be hidden; its frame is then not
        // compared.
        double filterX, toolbarX, titleX, titleWidth;
    };
    // Positions are worked out from the right edge. With filter and two scopes, the filter starts
    // at 600 - 80 = 520, the toolbar at 520 - 24 - 2 * 59 = 378, and the title ends 7 before it,
    // at 371. Without the filter the toolbar touches the right edge: 600 - 118 = 482. A 16-wide
    // icon moves the title's start to 17 but not its end, so its width is 371 - 17 = 354.
    const Case cases[] = {
        {"filter and two scopes", true, 2, "", QSize(), 520, 378, 0, 371},
        {"two scopes only", false, 2, "", QSize(), -1, 482, 0, 475},
        {"nothing at the right", false, 0, "", QSize(), -1, -1, 0, 600},
        {"a 16-point icon", true, 2, "", QSize(16, 16), 520, 378, 17, 354},
    };
    for (const Case& c : cases) {
        Bar b;
        // Without a choice list the filter button stays hidden and takes no room.
        if (c.filter)
            b.bar.filterButton()->setChoiceList(filterChoices());
        QVariantList scopes;
        for (int i = 0; i < c.scopes; ++i)
            scopes << QStringLiteral("S%1").arg(i);
        b.bar.setScopeValues(scopes);
        b.bar.setScopeLabel(c.scopeLabel);
        if (c.icon.isValid())
            b.bar.setStatusIcon(solidImage(c.icon.width(), c.icon.height(), Qt::darkGreen));
        b.layout();
        EXPECT_EQ(b.bar.filterButton()->isHidden(), !c.filter) << c.name;
        if (c.filter) {
            // The vertical positions come from centring in the height of 64: (64 - 26) / 2 = 19
            // here, and (64 - 28) / 2 = 18 for the title below.
            EXPECT_EQ(b.bar.filterButton()->frame(), QRectF(c.filterX, 19, 80, 26)) << c.name;
        }
        EXPECT_EQ(b.bar.scopeToggleToolbar()->isHidden(), c.scopes == 0) << c.name;
        if (c.scopes) {
            EXPECT_EQ(b.bar.scopeToggleToolbar()->frame(),
                      QRectF(c.toolbarX, 19, 59 * c.scopes, 26))
                << c.name;
        }
        EXPECT_EQ(b.bar.titleView()->frame(), QRectF(c.titleX, 18, c.titleWidth, 28)) << c.name;
        // Every row has an empty scope label, so the label view must be hidden even where scopes
        // are present.
        EXPECT_TRUE(b.bar.scopeLabelView()->isHidden()) << c.name;
    }
}

TEST(TitleBar, CentresInTheBandFromTopToTitleHeight)
{
    Bar b;
    b.bar.filterButton()->setChoiceList(filterChoices());
    // The band runs from 5 to 40, not over the full 64. The rounded offsets are added to the top,
    // giving 5 + 4 = 9 for the title and 5 + 5 = 10 for the filter.
    b.bar.setTop(5);
    b.bar.setTitleHeight(40);
    b.layout();
    // (40 - 5 - 28) / 2 = 3.5 and (40 - 5 - 26) / 2 = 4.5 round away from zero.
    EXPECT_EQ(b.bar.titleView()->frame().y(), 9);
    EXPECT_EQ(b.bar.filterButton()->frame().y(), 10);
}

TEST(TitleBar, ScopeLabelSitsLeftOfTheScopes)
{
    Bar b;
    b.bar.setScopeValues({"Day", "Week"});
    b.bar.setScopeLabel("Show:");
    b.layout();
    const QRectF label = b.bar.scopeLabelView()->frame();
    EXPECT_FALSE(b.bar.scopeLabelView()->isHidden());
    // The two scopes start at 482, as in the table above without a filter, and the label ends 7
    // before them.
    EXPECT_EQ(label.right(), 482 - 7);
    EXPECT_EQ(label.y(), 22);
    EXPECT_EQ(label.height(), 20);
    // The label's width depends on the font, so only a lower bound is checked, and the title's
    // width is derived from the label's actual position.
    EXPECT_GT(label.width(), 20);
    EXPECT_EQ(b.bar.titleView()->frame().width(), label.x() - 7);
}

TEST(TitleBar, OverlayIsCentredOnTheStatusIcon)
{
    Bar b;
    b.bar.setLeft(8);
    b.bar.setStatusIcon(solidImage(16, 16, Qt::darkGreen));
    b.bar.setStatusOverlayIcon(solidImage(10, 10, Qt::red));
    b.layout();
    const QRectF icon = b.bar.statusIconView()->frame();
    EXPECT_EQ(icon, QRectF(8, 24, 16, 16));
    // Both share the centre (16, 32): the icon spans 8 to 24 across and 24 to 40 down, and the
    // 10-point overlay starts 5 before that centre on each axis.
    EXPECT_EQ(b.bar.statusOverlayView()->frame(), QRectF(11, 27, 10, 10));
    // The overlay is cleared while the icon is still set, which shows that it hides on its own
    // account.
    b.bar.setStatusOverlayIcon(QImage());
    b.layout();
    EXPECT_TRUE(b.bar.statusOverlayView()->isHidden());
    b.bar.setStatusIcon(QImage());
    b.layout();
    EXPECT_TRUE(b.bar.statusIconView()->isHidden());
    // With the icon gone, the title moves back to the left inset of 8.
    EXPECT_EQ(b.bar.titleView()->frame().x(), 8);
}

TEST(TitleBar, PreferredSizeGrowsByTheDescription)
{
    Bar b;
    EXPECT_EQ(b.bar.preferredSize(), QSizeF(0, 64));
    b.bar.setSubTitle("Short note");
    // A subtitle alone does not change the height; it counts only once the description is shown.
    EXPECT_EQ(b.bar.preferredSize(), QSizeF(0, 64));
    b.bar.setShowDescription(true);
    // The line height is measured from the view, so the expected heights hold for whatever font is
    // in use.
    const double line =
        b.bar.descriptionView()->preferredLineSizeThatFits(QSizeF(600, 1e5)).height();
    EXPECT_EQ(b.bar.preferredSize(), QSizeF(0, 64 + 7 + line));

    // Narrower and with a filter, a long description wraps, to three lines at most.
    b.bar.setSubTitle("A project with a long description that wraps over more than one line "
                      "when the bar is narrow enough, as it is in this test, and goes on and "
                      "on for a good while longer than three lines could ever hold.");
    // The wrapping width follows from the current frame and the filter, so both are set before the
    // size is asked for.
    b.bar.setFrame(QRectF(0, 0, 250, 64));
    b.bar.filterButton()->setChoiceList(filterChoices());
    EXPECT_EQ(b.bar.preferredSize(), QSizeF(0, 64 + 7 + 3 * line));
    b.layout();
    // The description starts 7 below the title's bottom at 18 + 28 = 46. Its width stops 24 short
    // of the filter: 250 - 80 - 24 = 146.
    EXPECT_EQ(b.bar.descriptionView()->frame(), QRectF(0, 18 + 28 + 7, 146, 3 * line));
    b.bar.setShowDescription(false);
    // Hiding is expected straight away, without another layout() call.
    EXPECT_TRUE(b.bar.descriptionView()->isHidden());
    EXPECT_EQ(b.bar.preferredSize(), QSizeF(0, 64));
}

TEST(TitleBar, ScopeValuesMakeTitledAndIconItems)
{
    Bar b;
    const QImage icon = solidImage(12, 12, Qt::blue);
    // A string becomes a title and an image becomes an icon. The number 42 is neither, yet it
    // still gets an item, so indexes keep matching the list of values.
    b.bar.setScopeValues({QString("Open"), icon, 42});
    auto* toolbar = b.bar.scopeToggleToolbar();
    ASSERT_EQ(toolbar->countItems(), 3);
    EXPECT_EQ(toolbar->itemAtIndex(0)->identifier(), "TitleBarscopeItem0");
    EXPECT_EQ(toolbar->itemAtIndex(0)->title(), "Open");
    EXPECT_TRUE(toolbar->itemAtIndex(0)->icon().isNull());
    EXPECT_EQ(toolbar->itemAtIndex(1)->identifier(), "TitleBarscopeItem1");
    EXPECT_TRUE(toolbar->itemAtIndex(1)->title().isNull());
    EXPECT_EQ(toolbar->itemAtIndex(1)->icon(), icon);
    EXPECT_TRUE(toolbar->itemAtIndex(2)->title().isNull());
    EXPECT_TRUE(toolbar->itemAtIndex(2)->icon().isNull());

    const QImage lit = solidImage(12, 12, Qt::white);
    // Two icons for three scopes do not match in number, so none is applied, not even to the first
    // item. The list of three below is accepted.
    b.bar.setHighlightedIconsForScopeValues({lit, lit});
    EXPECT_TRUE(toolbar->itemAtIndex(0)->highlightedIcon().isNull());
    b.bar.setHighlightedIconsForScopeValues({lit, lit, lit});
    EXPECT_EQ(toolbar->buttonAtIndex(1)->highlightedImage().representations().value(0), lit);

    b.bar.setActiveScopeIndex(2);
    EXPECT_EQ(toolbar->buttonAtIndex(2)->state(), 1);
    // Setting the active scope from code changes the button's state but is not reported to the
    // delegate.
    EXPECT_TRUE(b.delegate.calls.isEmpty());
}

TEST(TitleBar, ReportsScopeStatusIconAndFilterChoices)
{
    Bar b;
    b.bar.setScopeValues({"A", "B", "C"});
    b.bar.setStatusIcon(solidImage(16, 16, Qt::darkGreen));
    b.bar.filterButton()->setChoiceList(filterChoices());
    b.layout();
    auto* third = b.bar.scopeToggleToolbar()->buttonAtIndex(2);
    sendClick(third, QPointF(20, 10), 1000);
    sendClick(b.bar.statusIconView(), QPointF(8, 8), 2000);
    BVMacCustomFilterButton* filter = b.bar.filterButton();
    // The user opens the filter menu and picks an entry by its title; the menu seen is kept.
    QStringList shown;
    QString pick = "Home";
    // Stands in for the user's choice: it records the titles, with "-" for a separator and " *"
    // for a checked entry, and returns the entry whose title equals pick, or null if there is
    // none. It holds shown and pick by reference, so it must be removed before this test returns.
    platform::Menu::setPopUpHandlerForTesting(
        [&](platform::Menu& menu, const platform::MenuItem*) -> std::shared_ptr<platform::MenuItem> {
            shown.clear();
            std::shared_ptr<platform::MenuItem> picked;
            for (const auto& item : menu.items()) {
                shown << (item->isSeparatorItem()
                              ? QStringLiteral("-")
                              : item->title() + (item->state() == platform::MenuItem::State::On
                                                     ? QStringLiteral(" *")
                                                     : QString()));
                if (item->title() == pick)
                    picked = item;
            }
            return picked;
        });
    sendClick(filter, QPointF(40, 13), 3000);
    // No entry carries a mark, as nothing has been chosen yet.
    EXPECT_EQ(shown, (QStringList{"All projects", "Garden", "-", "Home", "-"}));
    EXPECT_EQ(b.delegate.calls, (QStringList{"scope 2", "status", "filter 1,0"}));
    EXPECT_TRUE(filter->hasSelectedChoiceIndexPath());
    EXPECT_EQ(filter->titleLabel()->textColor(), QColor(Qt::white));
    pick = "All projects";
    sendClick(filter, QPointF(40, 13), 4000);
    // The menu is recorded before the new pick takes effect, so "Home" is still marked from the
    // previous click. Picking "All projects" then clears the selection and the title returns to
    // the tint colour.
    EXPECT_TRUE(shown.contains("Home *"));
    EXPECT_FALSE(filter->hasSelectedChoiceIndexPath());
    EXPECT_EQ(filter->titleLabel()->textColor(), b.bar.tintColor());

    b.bar.setDelegate(nullptr);
    pick = "Garden";
    sendClick(filter, QPointF(40, 13), 5000);
    platform::Menu::setPopUpHandlerForTesting({});
    // Scope, status and two filter picks make four calls. The "Garden" pick came after the
    // delegate was removed and adds none.
    EXPECT_EQ(b.delegate.calls.size(), 4);
}

TEST(TitleBar, PrintsTheBorderButNoBackground)
{
    Bar b(120);
    b.bar.setBorderColor(Qt::red);
    b.bar.setBackgroundColor(Qt::blue);
    // An invalid alternative colour leaves a plain background, so the middle pixel can be compared
    // with pure blue.
    b.bar.setBackgroundAlternativeColor(QColor());
    b.layout();
    // Draws the bar over white, either straight into the image or by way of a QPicture that is
    // then replayed. White left in the result therefore means that nothing was painted there.
    auto render = [&](bool printing) {
        QImage image(120, 64, QImage::Format_ARGB32);
        image.fill(Qt::white);
        if (printing) {
            QPicture picture;
            QPainter recorder(&picture);
            b.bar.drawRect(recorder, b.bar.bounds());
            // Recording has to be finished before the picture can be played back.
            recorder.end();
            QPainter painter(&image);
            picture.play(&painter);
        } else {
            QPainter painter(&image);
            b.bar.drawRect(painter, b.bar.bounds());
        }
        return image;
    };
    const QImage screen = render(false);
    EXPECT_EQ(screen.pixelColor(60, 30), QColor(Qt::blue));
    // Row 63 is the last of the 64, where the border lies; it appears in both renderings, unlike
    // the background.
    EXPECT_EQ(screen.pixelColor(60, 63), QColor(Qt::red));
    const QImage print = render(true);
    EXPECT_EQ(print.pixelColor(60, 30), QColor(Qt::white));
    EXPECT_EQ(print.pixelColor(60, 63), QColor(Qt::red));
}

TEST(TitleBar, GradientRunsFromTheAlternativeColourAtTheTop)
{
    Bar b(100);
    b.bar.setBackgroundAlternativeColor(Qt::white);
    b.bar.setBackgroundColor(Qt::black);
    // The small image covers the top left corner, so the gradient is sampled at x = 50, well clear
    // of its 4 pixels.
    b.bar.setBackgroundImage(solidImage(4, 4, Qt::green));
    const QImage image = b.bar.grab().toImage();
    // Bounds are used instead of exact colours because rows 1 and 62 lie slightly inside the
    // gradient's ends.
    EXPECT_GT(image.pixelColor(50, 1).lightness(), 240);
    EXPECT_LT(image.pixelColor(50, 62).lightness(), 15);
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::green));
}
