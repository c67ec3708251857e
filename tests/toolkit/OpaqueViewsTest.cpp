// Views that tell Qt they paint every pixel of their area (Qt::WA_OpaquePaintEvent) must do so,
// or the window shows whatever was in the backing store before: each such view, painted alone
// over a backdrop of a colour no view uses, covers it entirely; views whose fill may let what
// lies below show through must not claim it.
#include "platform/Window.h"
#include "toolkit/BVMacBackgroundView.h"
#include "toolkit/BVMacColor.h"
#include "toolkit/BVMacImage.h"
#include "toolkit/BVMacTableView.h"
#include "toolkit/BVMacTableViewDelegate.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Fully opaque and different from every colour and tile the tests below set, so a pixel that still
// has it was not painted.
const QColor Garbage(255, 0, 255);

// Paints only the widget itself (no background of Qt's, no children) over the backdrop.
QImage paintedAlone(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Garbage);
    // Empty flags switch off render()'s defaults, which draw the window background and the
    // children. Either could cover a gap that the widget's own painting left and make the check
    // pass wrongly.
    widget->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// Counts untouched pixels only. A translucent fill changes every pixel it blends with, so it
// counts as zero here; that is why the tests check the attribute as well as the pixels.
int garbagePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == Garbage;
    return count;
}

// Answers the table's background colour or tile.
class Backdrop : public QObject, public BVMacTableViewDelegate {
public:
    QColor colour;
    QImage tile;
    // Tells the table which of the two optional answers to ask for. The bits are worked out from
    // the fields at each call, so a test switches an answer on or off by setting a field: an
    // invalid colour or a null tile withdraws it.
    uint32_t implementedDelegateOperations() const override
    {
        return (colour.isValid() ? uint32_t(BackgroundColor) : 0u)
               | (tile.isNull() ? 0u : uint32_t(BackgroundTile));
    }
    std::shared_ptr<BVColor> backgroundColorForTableView(BVMacTableView*) override
    {
        return BVMacColor::colorWithMacColor(colour);
    }
    std::shared_ptr<BVImage> backgroundTileForTableView(BVMacTableView*) override
    {
        return std::make_shared<BVMacImage>(QString(), platform::Image(tile));
    }
};

QImage tileOf(const QColor& colour)
{
    // A new QImage holds uninitialised pixels. fill() overwrites them, alpha included, instead of
    // blending, so a translucent colour gives an evenly translucent tile.
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    tile.fill(colour);
    return tile;
}

} // namespace

TEST(OpaqueViews, ViewsThatClaimToBeOpaquePaintEveryPixel)
{
    const QColor translucent(0, 0, 255, 128);
    struct Case {
        const char* name;
        // Creates the view under the parent and returns it. Only the table cases use the delegate.
        std::function<platform::View*(platform::View* parent, Backdrop* delegate)> make;
        bool opaque;
    };
    // Fractional frames round outwards to one pixel more than the frame's width.
    const QRectF frame(0.4, 0.4, 30.2, 20.2);
    auto background = [&](const QColor& colour) {
        // The colour is captured by value because the parameter is gone by the time the case runs;
        // the frame outlives the cases and is captured by reference.
        return [&, colour](platform::View* parent, Backdrop*) {
            auto* view = new BVMacBackgroundView(frame);
            parent->addSubview(view);
            view->setBackgroundColor(colour);
            return static_cast<platform::View*>(view);
        };
    };
    auto table = [&](const QColor& own, const QColor& delegated, const QImage& tile) {
        return [&, own, delegated, tile](platform::View* parent, Backdrop* delegate) {
            auto* view = new BVMacTableView(frame);
            parent->addSubview(view);
            view->setBackgroundColor(own);
            // The answers are in place before setDelegate, so the attribute can be checked without
            // painting the table first.
            delegate->colour = delegated;
            delegate->tile = tile;
            view->setDelegate(delegate);
            return static_cast<platform::View*>(view);
        };
    };
    // The delegate's answer outranks the table's own colour in both directions: a translucent one
    // makes a white table not opaque, and an opaque tile makes a table without colour opaque.
    const Case cases[] = {
        {"row background", background(Qt::white), true},
        {"translucent row background", background(translucent), false},
        {"row background without colour", background(QColor()), false},
        {"plain table", table(Qt::white, QColor(), QImage()), true},
        {"table without colour", table(QColor(), QColor(), QImage()), false},
        {"table with the delegate's translucent colour", table(Qt::white, translucent, QImage()),
         false},
        {"table with the delegate's opaque tile", table(QColor(), QColor(), tileOf(Qt::gray)),
         true},
        {"table with a translucent tile", table(Qt::white, QColor(), tileOf(translucent)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::View parent(QRectF(0, 0, 60, 40));
        Backdrop delegate;
        platform::View* view = c.make(&parent, &delegate);
        EXPECT_EQ(view->testAttribute(Qt::WA_OpaquePaintEvent), c.opaque);
        if (c.opaque) {
            // The frame runs from 0.4 to 30.6 across and to 20.6 down, which rounds outwards to 0
            // to 31 and 0 to 21. The last column and row are only partly inside the frame, so a
            // fill limited to the fractional frame would not cover them fully.
            ASSERT_EQ(view->size(), QSize(31, 21));
            EXPECT_EQ(garbagePixels(paintedAlone(view)), 0);
        }
    }
}

TEST(OpaqueViews, ATableFollowsADelegateThatTurnsTranslucentAtItsNextPaint)
{
    platform::View parent(QRectF(0, 0, 60, 40));
    auto* table = new BVMacTableView(QRectF(0, 0, 60, 40));
    parent.addSubview(table);
    Backdrop delegate;
    table->setDelegate(&delegate);
    // The delegate has neither colour nor tile yet, so the table's default background decides.
    ASSERT_TRUE(table->testAttribute(Qt::WA_OpaquePaintEvent));
    // Setting the field sends the table no notice; it has to ask the delegate again while
    // painting.
    delegate.colour = QColor(0, 0, 255, 128);
    // The image is not needed, only the paint that it causes.
    paintedAlone(table);
    EXPECT_FALSE(table->testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST(OpaqueViews, TheWindowIsOpaqueWhileItsBackgroundIs)
{
    platform::Window window(QSizeF(50, 30));
    platform::View* frame = window.frameView();
    EXPECT_TRUE(frame->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(garbagePixels(paintedAlone(frame)), 0);
    window.setBackgroundColor(Qt::transparent);
    // Unlike the table with its delegate, the window is told through a setter, so the attribute
    // changes without a paint.
    EXPECT_FALSE(frame->testAttribute(Qt::WA_OpaquePaintEvent));
    window.setBackgroundPattern(QBrush(tileOf(Qt::darkGreen)));
    // An opaque pattern decides although the colour set before it is transparent.
    EXPECT_TRUE(frame->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(garbagePixels(paintedAlone(frame)), 0);
}
