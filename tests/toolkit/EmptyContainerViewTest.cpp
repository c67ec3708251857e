/*
 * Checks a container that can swap its data views for a centred label and image when told to show
 * as empty. The fixture builds a vertical layout with a fixed header and one flexible data view,
 * and the tests then toggle the empty state, resize, and compare frames and visibility. Double
 * clicks are tried twice: as events handed straight to the container, and as clicks sent to a
 * child in a shown window, which have to travel up to it. A counting delegate records what
 * arrives.
 */
#include "gui/MouseEvents.h"
#include "Boxes.h"

#include "platform/Window.h"
#include "toolkit/BVMacEmptyContainerView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Keeps the sender as well as the count, so a test can tell that the container reports itself and
// not the child that was hit.
struct CountingDelegate : BVMacEmptyContainerViewDelegate {
    void didDoubleClickOnEmptyContainerView(BVMacEmptyContainerView* view) override
    {
        ++calls;
        last = view;
    }
    int calls = 0;
    BVMacEmptyContainerView* last = nullptr;
};

// A vertical empty container with a 40-point header and one flexible data view.
class EmptyContainer : public ::testing::Test {
protected:
    void SetUp() override
    {
        container = std::make_unique<BVMacEmptyContainerView>(QRectF(0, 0, 300, 200));
        container->setLayoutMode(BVMacContainerView::VerticalLayout);
        header = new Box(QSizeF(0, 40), BVMacLayoutable::FlexibleWidth);
        data = new Box(QSizeF(0, 0), BVMacLayoutable::FlexibleBoth);
        container->addSubview(header);
        container->addSubview(data);
        container->setHeaderView(header);
        // Naming the data views tells the container what to hide when empty; the header is named
        // separately and stays visible.
        container->setDataViews({data});
        container->emptyLabel()->setStringValue(QStringLiteral("No tasks"));
        container->setNeedsApplyLayout();
        // The label's height depends on the font, so it is measured once the text is set and used
        // in the expected frames instead of a fixed number.
        labelHeight = container->emptyLabel()->preferredSize().height();
    }
    std::unique_ptr<BVMacEmptyContainerView> container;
    Box* header = nullptr;
    Box* data = nullptr;
    double labelHeight = 0;
};

} // namespace

TEST_F(EmptyContainer, StartsNotEmptyWithItsStateViewsHidden)
{
    EXPECT_FALSE(container->showAsEmpty());
    EXPECT_EQ(container->verticalSpacing(), 11);
    EXPECT_EQ(container->subviews().at(0), container->emptyLabel());
    EXPECT_EQ(container->subviews().at(1), container->emptyImageView());
    EXPECT_TRUE(container->emptyLabel()->isHidden());
    EXPECT_EQ(container->emptyLabel()->font().pixelSize(), 12);
    EXPECT_EQ(data->frame(), QRectF(0, 40, 300, 160));
    EXPECT_GT(labelHeight, 10);
}

TEST_F(EmptyContainer, CentresTheLabelInTheRoomBelowTheHeader)
{
    // With a label 15 points high, height 200 gives (160 - 15) / 2 = 72.5, rounded up to 73; 201
    // gives exactly 73; 41 leaves one point of room and gives -7.
    for (double height : {200.0, 201.0, 41.0}) {
        container->setFrameSize(QSizeF(300, height));
        container->setShowAsEmpty(true);
        // The offset from the header's bottom edge is rounded up to a whole point; with less
        // room than the label needs it is negative.
        const double offset = std::ceil((height - 40 - labelHeight) * 0.5);
        EXPECT_EQ(container->emptyLabel()->frame(), QRectF(0, 40 + offset, 300, labelHeight))
            << height;
        EXPECT_FALSE(container->emptyLabel()->isHidden());
        EXPECT_TRUE(container->emptyImageView()->isHidden());
        EXPECT_TRUE(data->isHidden());
        EXPECT_FALSE(header->isHidden());
        // Going back to not empty makes the next pass a real change of state, since setting the
        // same state again does nothing.
        container->setShowAsEmpty(false);
    }
    // The hidden label still has its frame from the last pass, height 41, where it reaches up over
    // the header.
    EXPECT_LT(container->emptyLabel()->frame().top(), 40);
}

TEST_F(EmptyContainer, PlacesTheImageAboveTheLabel)
{
    // The odd width makes the horizontal rounding visible: (300 - 21) / 2 = 139.5 goes down to
    // 139, while the vertical offset is rounded up.
    QImage image(21, 10, QImage::Format_ARGB32);
    image.fill(Qt::red);
    container->emptyImageView()->setImage(platform::Image(image));
    container->setShowAsEmpty(true);
    // Image, spacing and label are centred as one block. With a label 15 high the block is 36, the
    // offset (160 - 36) / 2 = 62, the image starts at 102 and the label at 123.
    const double y = 40 + std::ceil((200 - 40 - (11 + 10 + labelHeight)) * 0.5);
    EXPECT_EQ(container->emptyImageView()->frame(),
              QRectF(std::floor((300 - 21) * 0.5), y, 21, 10));
    EXPECT_FALSE(container->emptyImageView()->isHidden());
    EXPECT_EQ(container->emptyLabel()->frame(), QRectF(0, y + 10 + 11, 300, labelHeight));
}

TEST_F(EmptyContainer, DataViewsComeBackLaidOutForThePresentSize)
{
    container->setShowAsEmpty(true);
    // The size changes while the data view is hidden, so showing it again has to lay it out anew:
    // 400 less the header's 40 leaves 360.
    container->setFrameSize(QSizeF(500, 400));
    container->setShowAsEmpty(false);
    EXPECT_FALSE(data->isHidden());
    EXPECT_EQ(data->frame(), QRectF(0, 40, 500, 360));
    EXPECT_TRUE(container->emptyLabel()->isHidden());
    // Setting the same state again changes nothing.
    const int layouts = data->layouts;
    container->setShowAsEmpty(false);
    EXPECT_EQ(data->layouts, layouts);
}

TEST_F(EmptyContainer, OnlyADoubleClickInsideTellsTheDelegate)
{
    CountingDelegate delegate;
    container->setDelegate(&delegate);
    struct Case {
        QPointF location;
        int64_t clicks;
        int calls;
    };
    // Only a click count of exactly 2 reports, so a triple click does not report twice. The
    // container is 300 wide and its right edge is exclusive, so x 300 is already outside.
    const Case cases[] = {
        {QPointF(10, 10), 1, 0},
        {QPointF(10, 10), 2, 1},
        {QPointF(10, 10), 3, 0},
        {QPointF(300, 10), 2, 0},
        {QPointF(-1, 10), 2, 0},
    };
    for (const Case& c : cases) {
        delegate.calls = 0;
        container->mouseUp(mouseUpAt(c.location, c.clicks));
        EXPECT_EQ(delegate.calls, c.calls) << c.location.x() << " " << c.clicks;
    }
    // With no delegate a double click has to pass without effect. The container belongs to the
    // fixture and outlives the local delegate, so it must not keep pointing at it.
    container->setDelegate(nullptr);
    container->mouseUp(mouseUpAt(QPointF(10, 10), 2));
}

TEST(EmptyContainerView, ARealDoubleClickOnAChildReachesTheContainer)
{
    platform::Window window(QSizeF(300, 200));
    auto* container = new BVMacEmptyContainerView(QRectF(20, 20, 200, 100));
    window.contentView()->addSubview(container);
    container->emptyLabel()->setStringValue(QStringLiteral("Double-click to add a task"));
    container->setShowAsEmpty(true);
    CountingDelegate delegate;
    container->setDelegate(&delegate);
    window.show();
    platform::View* label = container->emptyLabel();
    // Both clicks hit the same spot of the label, and their last arguments are only 100 apart, so
    // the second completes a double click. The label does not keep it, and the container is the
    // one that tells the delegate.
    sendClick(label, QPointF(5, 5), 1000);
    EXPECT_EQ(delegate.calls, 0);
    sendClick(label, QPointF(5, 5), 1100);
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(delegate.last, container);
}
