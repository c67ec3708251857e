#include "platform/Font.h"
#include "platform/TextField.h"
#include "platform/TextLayout.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

using platform::TextLayout;

namespace {

// Columns of an image that hold a pixel darker than mid grey, within rows [top, bottom).
bool hasDarkPixels(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

} // namespace

TEST(TextLayout, MeasuresLinesFromTheTopOfTheFirstLine)
{
    const QFont font = platform::Font::systemFont(13);
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog");
    const QSizeF oneLine
        = TextLayout::boundingSize(text, font, 10000000, TextLayout::Wrapping::Word);
    const QSizeF wrapped = TextLayout::boundingSize(text, font, 100, TextLayout::Wrapping::Word);
    EXPECT_GT(oneLine.width(), 200);
    EXPECT_GT(oneLine.height(), 10);
    EXPECT_LT(oneLine.height(), 20);
    EXPECT_LE(wrapped.width(), 100);
    // At 100 points the words fall onto several lines of the same height.
    EXPECT_GE(wrapped.height() / oneLine.height(), 3.0);
    EXPECT_DOUBLE_EQ(std::fmod(wrapped.height(), oneLine.height()), 0.0);
    // Line breaks in the text count; empty text measures nothing.
    EXPECT_DOUBLE_EQ(TextLayout::boundingSize(QStringLiteral("a\nb\nc"), font, 1000,
                                              TextLayout::Wrapping::None)
                         .height(),
                     3 * oneLine.height());
    EXPECT_EQ(TextLayout::boundingSize(QString(), font, 100, TextLayout::Wrapping::Word),
              QSizeF(0, 0));
    // Truncated text never measures wider than its width; clipped text keeps its natural width.
    EXPECT_LE(TextLayout::boundingSize(text, font, 80, TextLayout::Wrapping::None,
                                       TextLayout::Truncation::Tail)
                  .width(),
              80);
    EXPECT_DOUBLE_EQ(
        TextLayout::boundingSize(text, font, 80, TextLayout::Wrapping::None).width(),
        oneLine.width());
}

TEST(TextField, DrawsItsTextInsetInsideItsBackground)
{
    platform::TextField field(QRectF(0, 0, 120, 40));
    field.setStringValue(QStringLiteral("WWWW"));
    field.setDrawsBackground(true);
    field.setBackgroundColor(Qt::yellow);
    field.setAlignment(platform::TextField::Alignment::Right);
    const QImage image = field.grab().toImage();
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::yellow));
    // Right aligned, 2 points in from the edge: ink near the right, none on the left half.
    EXPECT_TRUE(hasDarkPixels(image, QRect(90, 0, 28, 16)));
    EXPECT_FALSE(hasDarkPixels(image, QRect(0, 0, 60, 40)));
    EXPECT_FALSE(hasDarkPixels(image, QRect(118, 0, 2, 40)));

    field.setStringValue(QString());
    EXPECT_FALSE(field.stringValue().isNull());
    EXPECT_FALSE(hasDarkPixels(field.grab().toImage(), QRect(0, 0, 120, 40)));
}
