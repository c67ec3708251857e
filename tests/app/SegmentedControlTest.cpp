// The toolbar's segmented control as it paints: images that fit show whole and alike whether or
// not another segment is held down; what does not fit is cut at the rounded outline.
#include "app/BVMacSegmentedControl.h"
#include "platform/Image.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A square image, red with a darker frame, so that any change to its pixels shows.
platform::Image squareImage(int side)
{
    QImage bitmap(side, side, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(QColor(200, 30, 40));
    QPainter painter(&bitmap);
    painter.setPen(QColor(90, 10, 20, 160));
    painter.drawRect(QRectF(0.5, 0.5, side - 1, side - 1));
    return platform::Image(bitmap);
}

QImage rendered(BVMacSegmentedControl& control)
{
    QImage image(control.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 60, 90));
    control.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

void press(BVMacSegmentedControl& control, int64_t segment)
{
    const QPointF at = control.rectForSegment(segment).center();
    QMouseEvent event(QEvent::MouseButtonPress, at, control.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&control, &event);
}

} // namespace

TEST(SegmentedControl, FittingImagesPaintAlikeWhileAnotherSegmentIsHeld)
{
    struct Case {
        int segments;
        double imageSide;
        QSize size;
        bool enabled;
    };
    const Case cases[] = {
        {2, 24, QSize(120, 34), true},  {3, 16, QSize(150, 26), true},
        {2, 24, QSize(120, 34), false}, {4, 24, QSize(282, 34), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.segments << " segments, images " << c.imageSide);
        BVMacSegmentedControl control;
        control.setSegmentCount(c.segments);
        for (int i = 0; i < c.segments; ++i) {
            control.setImage(squareImage(int(c.imageSide)), i);
            control.setWidth((c.size.width() - BVMacSegmentedControl::kOuterMargin) / c.segments
                                 - BVMacSegmentedControl::kSegmentGap,
                             i);
        }
        control.setEnabled(c.enabled, 0);
        control.setImageSide(c.imageSide);
        control.setFixedSize(c.size);
        const QImage free = rendered(control);
        press(control, c.segments - 1);
        const QImage held = rendered(control);
        // The first segment, short of the divider and the shade of the one held: the same pixels.
        const QRect first = control.rectForSegment(0).toAlignedRect().adjusted(0, 0, -4, 0);
        int differing = 0;
        for (int y = first.top(); y <= first.bottom(); ++y)
            for (int x = first.left(); x <= first.right(); ++x)
                differing += free.pixel(x, y) != held.pixel(x, y);
        EXPECT_EQ(differing, 0);
        // The image shows: its middle is the image's red, faded in a disabled segment.
        const QPoint middle = control.rectForSegment(0).center().toPoint();
        EXPECT_EQ(QColor(free.pixel(middle)) == QColor(200, 30, 40), c.enabled);
    }
}

TEST(SegmentedControl, AnImageLargerThanTheFaceIsCutAtItsRoundedCorners)
{
    BVMacSegmentedControl control;
    control.setSegmentCount(1);
    control.setImage(squareImage(60), 0);
    control.setWidth(50, 0);
    control.setImageSide(60);
    control.setFixedSize(QSize(56, 34));
    const QImage shown = rendered(control);
    const QRectF face = control.rectForSegment(0);
    // Beyond the rounded corner the ground shows; inside the face, the image.
    const QPoint corner(int(face.left()), 0);
    EXPECT_EQ(QColor(shown.pixel(corner)), QColor(30, 60, 90));
    EXPECT_EQ(QColor(shown.pixel(face.center().toPoint())).red(), 200);
}
