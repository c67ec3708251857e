/*
 * Checks how a stacking container sizes, places and paginates its subviews, and when layout runs.
 * Most tests build a container through one helper, set insets and gap, add boxes with a preferred
 * size and a flexibility code, then resize the container and compare exact frames. The resize is
 * the step that drives layout, so insets, gap and children have to be in place before it. The
 * pagination tests instead walk a container page by page, with each container remembering the
 * subview index where its next page starts.
 */
#include "Boxes.h"
#include "LogCapture.h"

#include "toolkit/BVMacContainerView.h"

#include <gtest/gtest.h>

using platform::View;

namespace {

// Returns a bare pointer because callers differ in who owns it: most wrap it in a unique_ptr,
// while the pagination test hands one to a parent container as a nested row.
BVMacContainerView* stack(int32_t mode, const QRectF& frame)
{
    auto* container = new BVMacContainerView(frame);
    container->setLayoutMode(mode);
    return container;
}

} // namespace

TEST(ContainerView, HorizontalStackSharesSpareWidthLastFlexibleTakesTheRemainder)
{
    std::unique_ptr<BVMacContainerView> c(stack(BVMacContainerView::HorizontalLayout,
                                                 QRectF(0, 0, 100, 60)));
    c->setLeft(5);
    c->setRight(5);
    c->setTop(3);
    c->setBottom(7);
    c->setGap(10);
    auto* a = new Box(QSizeF(10, 99), BVMacLayoutable::FlexibleWidth);
    auto* fixed = new Box(QSizeF(20, 5), BVMacLayoutable::FlexibleHeight);
    auto* b = new Box(QSizeF(10, 1), BVMacLayoutable::FlexibleBoth);
    auto* last = new Box(QSizeF(10, 1), BVMacLayoutable::FlexibleWidth);
    for (View* v : {static_cast<View*>(a), static_cast<View*>(fixed), static_cast<View*>(b),
                    static_cast<View*>(last)})
        c->addSubview(v);
    // Spare = 190 - 50 preferred - 10 insets - 30 gaps = 100: shares 33, 33 and 34.
    c->setFrameSize(QSizeF(190, 60));
    // The cross axis ignores preferred height: each box gets 60 - 3 - 7 = 50, whether it asked for
    // 99, 5 or 1. Along the row each x is the previous right edge plus the gap, so 5 + 43 + 10 =
    // 58, then 88, then 141.
    EXPECT_EQ(a->frame(), QRectF(5, 3, 43, 50));
    EXPECT_EQ(fixed->frame(), QRectF(58, 3, 20, 50));
    EXPECT_EQ(b->frame(), QRectF(88, 3, 43, 50));
    // The remainder of the division goes to the last flexible child, giving it 10 + 34 = 44. Its
    // right edge is then 185, exactly the right inset away from 190; three equal shares of 33
    // would leave a point unused.
    EXPECT_EQ(last->frame(), QRectF(141, 3, 44, 50));
    // Preferred size sums along the stacking axis but takes the largest child across it, here 99.
    // It comes from the children's preferred sizes, so the resize above doesn't change it.
    EXPECT_EQ(c->preferredSize(), QSizeF(5 + 5 + 50 + 30, 3 + 7 + 99));

    // Less room than preferred: the flexible children shrink by their negative shares.
    c->setFrameSize(QSizeF(60, 60));
    // Spare is 60 - 90 = -30, split as -10 for each of the three flexible children. The fixed box
    // keeps its 20 and the gaps stay whole, which is why the last right edge still lands on the
    // inset.
    EXPECT_EQ(a->frame().width(), 10 - 10);
    EXPECT_EQ(b->frame().width(), 10 - 10);
    EXPECT_EQ(last->frame().width(), 10 - 10);
    EXPECT_EQ(last->frame().right(), 60 - 5);
}

TEST(ContainerView, VerticalStackUsesHeightFlexibility)
{
    std::unique_ptr<BVMacContainerView> c(stack(BVMacContainerView::VerticalLayout,
                                                QRectF(0, 0, 80, 10)));
    c->setTop(4);
    c->setGap(2);
    c->setLeft(1);
    c->setRight(3);
    auto* widthOnly = new Box(QSizeF(50, 20), BVMacLayoutable::FlexibleWidth);
    auto* tall = new Box(QSizeF(70, 10), BVMacLayoutable::FlexibleHeight);
    auto* both = new Box(QSizeF(5, 10), BVMacLayoutable::FlexibleBoth);
    // The code 7 matches no named flexibility. The box still has to count towards the preferred
    // sum and receive a gap; it just gets no share of the spare height.
    auto* odd = new Box(QSizeF(5, 10), 7); // unknown codes are fixed
    c->addSubview(widthOnly);
    c->addSubview(tall);
    c->addSubview(both);
    c->addSubview(odd);
    // Spare = 100 - 50 - 4 - 6 = 40; shares 20 and 20.
    c->setFrameSize(QSizeF(80, 100));
    // FlexibleWidth earns no share in a vertical stack, so this box keeps height 20. All four
    // boxes are stretched to 80 - 1 - 3 = 76 across, flexible or not.
    EXPECT_EQ(widthOnly->frame(), QRectF(1, 4, 76, 20));
    EXPECT_EQ(tall->frame(), QRectF(1, 26, 76, 30));
    EXPECT_EQ(both->frame(), QRectF(1, 58, 76, 30));
    EXPECT_EQ(odd->frame(), QRectF(1, 90, 76, 10));
    EXPECT_EQ(c->preferredSize(), QSizeF(1 + 3 + 70, 4 + 50 + 6));
}

TEST(ContainerView, HiddenAndNonLayoutableChildrenTakeNoRoomAndNoGap)
{
    std::unique_ptr<BVMacContainerView> c(stack(BVMacContainerView::HorizontalLayout,
                                                QRectF(0, 0, 10, 10)));
    c->setGap(10);
    auto* first = new Box(QSizeF(30, 10), BVMacLayoutable::FlexibleBoth);
    auto* hidden = new Box(QSizeF(30, 50), BVMacLayoutable::FlexibleBoth);
    auto* plain = new View(QRectF(1, 2, 3, 4));
    auto* second = new Box(QSizeF(20, 10), BVMacLayoutable::Fixed);
    // These odd frames act as markers: if layout touched the hidden box or the plain view, the
    // last two expectations would see other numbers.
    hidden->setFrame(QRectF(7, 7, 7, 7));
    hidden->setHidden(true);
    c->addSubview(first);
    c->addSubview(hidden);
    c->addSubview(plain);
    c->addSubview(second);
    // Only one gap is counted, between the two boxes that take part. The hidden box's height of 50
    // is left out as well, so the height stays 10.
    EXPECT_EQ(c->preferredSize(), QSizeF(30 + 10 + 20, 10));
    c->setFrameSize(QSizeF(100, 10));
    // The first box gets everything the fixed one leaves: 100 - 20 - 10 = 70. Had the hidden box,
    // also flexible, been counted, the spare width would have been shared with it.
    EXPECT_EQ(first->frame(), QRectF(0, 0, 70, 10));
    EXPECT_EQ(second->frame(), QRectF(80, 0, 20, 10));
    EXPECT_EQ(hidden->frame(), QRectF(7, 7, 7, 7));
    EXPECT_EQ(plain->frame(), QRectF(1, 2, 3, 4));
}

TEST(ContainerView, PreferredSizeOfFewChildrenAndOtherModes)
{
    std::unique_ptr<BVMacContainerView> c(stack(BVMacContainerView::HorizontalLayout,
                                                QRectF(0, 0, 64, 48)));
    c->setLeft(1);
    c->setRight(2);
    c->setTop(3);
    c->setBottom(4);
    c->setGap(100);
    // With no children only the insets remain, 1 + 2 by 3 + 4. The gap of 100 is deliberately
    // large, so that one counted by mistake for zero children or for one would be obvious.
    EXPECT_EQ(c->preferredSize(), QSizeF(3, 7));
    c->addSubview(new Box(QSizeF(10, 20), BVMacLayoutable::Fixed));
    EXPECT_EQ(c->preferredSize(), QSizeF(13, 27));
    c->setLayoutMode(BVMacContainerView::VerticalLayout);
    EXPECT_EQ(c->preferredSize(), QSizeF(13, 27));
    EXPECT_EQ(c->flexible(), BVMacLayoutable::FlexibleBoth);

    // Absolute: its own size, fixed, children stay where they were put.
    c->setLayoutMode(BVMacContainerView::AbsoluteLayout);
    View* child = c->subviews().first();
    child->setFrame(QRectF(9, 9, 1, 1));
    c->setFrameSize(QSizeF(200, 100));
    c->setNeedsApplyLayout();
    EXPECT_EQ(child->frame(), QRectF(9, 9, 1, 1));
    EXPECT_EQ(c->preferredSize(), QSizeF(200, 100));
    EXPECT_EQ(c->flexible(), BVMacLayoutable::Fixed);

    // Capture starts before the mode is set, and the expected list is exact. So setting an unknown
    // mode logs nothing by itself; the size query and the layout pass each add one warning, in
    // that order.
    LogCapture log;
    c->setLayoutMode(5);
    EXPECT_EQ(c->preferredSize(), QSizeF(0, 0));
    c->setNeedsApplyLayout();
    EXPECT_EQ(child->frame(), QRectF(9, 9, 1, 1));
    const QStringList expected = {
        QStringLiteral("[BVMacContainerView preferredSize] WARNING: Unknown layout mode 5"),
        QStringLiteral("[BVMacContainerView applyLayout] WARNING: Unknown layout mode 5"),
    };
    EXPECT_EQ(log.lines(), expected);
}

TEST(LayoutableView, LaysOutOnRealSizeChangesEvenWhileHiddenAndWhenMarked)
{
    Box box(QSizeF(), BVMacLayoutable::FlexibleBoth);
    box.setHidden(true);
    box.setFrameSize(QSizeF(40, 30));
    EXPECT_EQ(box.layouts, 1);
    box.setFrame(QRectF(5, 5, 40, 30)); // same size, only moved
    EXPECT_EQ(box.layouts, 1);
    // This is the way to resize a view from inside a layout pass: the frame changes but the layout
    // count does not, whereas setFrameSize with a new size would lay out again.
    box.adjustFrameSizeWhileApplyingLayout(QSizeF(50, 50));
    EXPECT_EQ(box.layouts, 1);
    EXPECT_EQ(box.frame().size(), QSizeF(50, 50));

    // Marking reaches layoutable descendants through layoutable views only; a parent that
    // re-sets their (unchanged) frames makes the marked ones lay out.
    std::unique_ptr<BVMacContainerView> c(stack(BVMacContainerView::VerticalLayout,
                                                QRectF(0, 0, 100, 100)));
    auto* child = new Box(QSizeF(10, 10), BVMacLayoutable::FlexibleBoth);
    auto* plain = new View();
    auto* behindPlain = new Box(QSizeF(), BVMacLayoutable::Fixed);
    c->addSubview(child);
    c->addSubview(plain);
    plain->addSubview(behindPlain);
    c->setFrameSize(QSizeF(100, 90));
    // The count is taken after the container has settled at 90 high, so the next call with the
    // same size shows that an unchanged size triggers no layout.
    const int before = child->layouts;
    c->setFrameSize(QSizeF(100, 90));
    EXPECT_EQ(child->layouts, before);
    // The container lays out at once, within this call. The child's frame comes out the same as
    // before, so only its mark can explain the extra layout, and laying out clears that mark.
    c->setNeedsApplyLayout();
    EXPECT_EQ(child->layouts, before + 1);
    EXPECT_FALSE(child->needsApplyLayout());
    EXPECT_TRUE(behindPlain->layouts == 0 && !behindPlain->needsApplyLayout());
}

TEST(ContainerView, PageBreaksFallBeforeTheFirstSubviewThatDoesNotFit)
{
    std::unique_ptr<BVMacContainerView> c(stack(BVMacContainerView::VerticalLayout,
                                                QRectF(0, 0, 100, 10)));
    c->setGap(5);
    auto* nested = stack(BVMacContainerView::VerticalLayout, QRectF());
    for (int i = 0; i < 4; ++i)
        nested->addSubview(new Box(QSizeF(10, 40), BVMacLayoutable::Fixed));
    // At 500 high this box would overflow the page if it were counted, and the break would fall at
    // index 1. It still occupies that index, so the indexes below include it.
    auto* hidden = new Box(QSizeF(10, 500), BVMacLayoutable::Fixed);
    hidden->setHidden(true);
    c->addSubview(new Box(QSizeF(10, 100), BVMacLayoutable::Fixed));
    c->addSubview(hidden);
    c->addSubview(new Box(QSizeF(10, 100), BVMacLayoutable::Fixed));
    c->addSubview(nested);
    c->setFrameSize(QSizeF(100, 100 + 5 + 100 + 5 + 160));
    nested->setFrameSize(QSizeF(100, 160));

    LogCapture log;
    platform::PageRange range;
    EXPECT_FALSE(c->knowsPageRange(&range));
    EXPECT_EQ(c->nextPageStartSubviewIndex(), 0);
    // Page 1, 0 to 250: 100 + 5 + 100 + 5 fit (the hidden row takes nothing) and 40 are left
    // when the nested container does not fit; it fits one of its 40-point rows: 0 left.
    double newBottom = 0;
    // The arguments after the result are the page's top, its proposed bottom and the lowest limit
    // the bottom may be pulled up to.
    c->adjustPageHeightNew(&newBottom, 0, 250, 180);
    EXPECT_EQ(c->nextPageStartSubviewIndex(), 3);
    EXPECT_EQ(nested->nextPageStartSubviewIndex(), 1);
    EXPECT_DOUBLE_EQ(newBottom, 250);
    EXPECT_EQ(log.lines(),
              QStringList{QStringLiteral(
                  "[BVMacContainerView adjustPageHeightNew]: 0.000000, 250.000000, 180.000000")});

    // Remaining height handed in directly.
    c->beginPagination();
    EXPECT_EQ(nested->nextPageStartSubviewIndex(), 0);
    // 150 - 100 - 5 leaves 45, too little for the second 100-point row. The unused height is
    // returned, and the next page starts at index 2 because the hidden box holds index 1.
    EXPECT_DOUBLE_EQ(c->adjustRemainingPageHeight(150), 45);
    EXPECT_EQ(c->nextPageStartSubviewIndex(), 2);
}

TEST(ContainerView, PageBottomStaysWithinThePrintersLimits)
{
    std::unique_ptr<BVMacContainerView> c(stack(BVMacContainerView::VerticalLayout,
                                                QRectF(0, 0, 100, 10)));
    c->setGap(10);
    // The boxes get their frame heights directly here, as the container is never resized in this
    // test.
    for (double h : {100.0, 95.0, 100.0}) {
        auto* box = new Box(QSizeF(10, h), BVMacLayoutable::Fixed);
        box->setFrameSize(QSizeF(10, h));
        c->addSubview(box);
    }
    c->knowsPageRange(nullptr);
    // The gap after the second row leaves -10: the page may not grow past its bottom.
    double newBottom = 0;
    c->adjustPageHeightNew(&newBottom, 0, 205, 150);
    // 205 - 100 - 10 - 95 - 10 is -10. Subtracting that from the bottom would give 215, so the
    // result is held at the proposed 205.
    EXPECT_DOUBLE_EQ(newBottom, 205);
    // A row taller than a whole page would leave the page empty: the limit wins.
    c->beginPagination();
    c->adjustPageHeightNew(&newBottom, 0, 90, 70);
    // The 100-point row leaves all 90 points unused, which would move the bottom up to 0, the
    // page's own top. The limit of 70 stops that.
    EXPECT_DOUBLE_EQ(newBottom, 70);
}
