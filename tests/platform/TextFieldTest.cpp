#include "platform/Font.h"
#include "platform/TextField.h"
#include "platform/TextLayout.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <functional>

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

TEST(TextLayout, ARememberedMeasureIsNeverAnsweredForAnotherFontOrWidth)
{
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog");
    const QFont base = platform::Font::systemFont(13);
    const auto measure = [&](const QFont& font, double width = 10000000) {
        return TextLayout::boundingSize(text, font, width, TextLayout::Wrapping::Word);
    };
    struct Case {
        const char* what;
        std::function<void(QFont&)> change;
    };
    const Case cases[] = {
        {"larger", [](QFont& f) { f.setPointSizeF(20); }},
        {"bold", [](QFont& f) { f.setBold(true); }},
        {"letter spacing", [](QFont& f) { f.setLetterSpacing(QFont::AbsoluteSpacing, 3); }},
        {"word spacing", [](QFont& f) { f.setWordSpacing(12); }},
        {"capitals", [](QFont& f) { f.setCapitalization(QFont::AllUppercase); }},
    };
    const QSizeF baseSize = measure(base);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFont font = base;
        c.change(font);
        const QSizeF first = measure(font);
        EXPECT_NE(first.width(), baseSize.width());
        EXPECT_EQ(measure(base), baseSize);
        EXPECT_EQ(measure(font), first);
    }
    // The same text and font at another width, or wrapped otherwise, is measured for that.
    EXPECT_LT(measure(base, 120).width(), 120.5);
    EXPECT_GT(measure(base, 120).height(), baseSize.height());
    EXPECT_EQ(TextLayout::boundingSize(text, base, 120, TextLayout::Wrapping::None).height(),
              baseSize.height());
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
