#include "platform/Font.h"
#include "platform/TextField.h"
#include "platform/TextLayout.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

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

// A text is laid out when it is measured and again when it is drawn; a layout kept from one may
// serve the other only where it is the same. Two drawings of one text that differ in one respect
// follow each other, and each must look as it does alone (drawn on a thread of its own, which
// keeps nothing from this one).
TEST(TextLayout, ADrawingLooksTheSameWhateverWasMeasuredOrDrawnOfItsTextBefore)
{
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog");
    const QFont base = platform::Font::systemFont(13);
    QFont bold = base;
    bold.setBold(true);
    using Wrapping = TextLayout::Wrapping;
    using Truncation = TextLayout::Truncation;
    struct Drawing {
        QString text;
        QFont font;
        double width;
        Qt::Alignment alignment;
        Wrapping wrapping;
        Truncation truncation;
    };
    const auto draw = [](const Drawing& d) {
        QImage image(400, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        TextLayout::draw(painter, QRectF(10, 10, d.width, 100), d.text, d.font, Qt::black,
                         d.alignment, d.wrapping, d.truncation);
        return image;
    };
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignAbsolute;
    const struct Case {
        const char* what;
        Drawing before;
        Drawing drawing;
    } cases[] = {
        {"wider before", {text, base, 300, left, Wrapping::None, Truncation::Tail},
         {text, base, 120, left, Wrapping::None, Truncation::Tail}},
        {"truncated elsewhere before", {text, base, 120, left, Wrapping::None, Truncation::Head},
         {text, base, 120, left, Wrapping::None, Truncation::Tail}},
        {"wrapped before", {text, base, 120, left, Wrapping::Word, Truncation::None},
         {text, base, 120, left, Wrapping::None, Truncation::None}},
        {"bold before", {text, bold, 200, left, Wrapping::Word, Truncation::None},
         {text, base, 200, left, Wrapping::Word, Truncation::None}},
        {"right-aligned before", {text, base, 380, Qt::AlignRight, Wrapping::Word, Truncation::None},
         {text, base, 380, left, Wrapping::Word, Truncation::None}},
        {"centred before", {text, base, 200, Qt::AlignHCenter, Wrapping::Word, Truncation::None},
         {text, base, 200, Qt::AlignLeft, Wrapping::Word, Truncation::None}},
        {"left and natural", {text, base, 200, left, Wrapping::Word, Truncation::None},
         {text, base, 200, Qt::AlignLeft, Wrapping::Word, Truncation::None}},
        {"narrower before", {text, base, 120, left, Wrapping::None, Truncation::Tail},
         {text, base, 380, left, Wrapping::None, Truncation::Tail}},
        {"whole at another width before", {text, base, 390, left, Wrapping::None, Truncation::Tail},
         {text, base, 380, left, Wrapping::None, Truncation::Tail}},
        {"right-aligned whole before", {text, base, 390, Qt::AlignRight, Wrapping::None, Truncation::Tail},
         {text, base, 380, Qt::AlignRight, Wrapping::None, Truncation::Tail}},
        {"centred whole before", {text, base, 390, Qt::AlignHCenter, Wrapping::None, Truncation::None},
         {text, base, 380, left, Wrapping::None, Truncation::None}},
        // One line held the text at the narrower width: the wider one breaks it nowhere either.
        {"one line narrower before", {text, base, 340, left, Wrapping::Word, Truncation::None},
         {text, base, 380, Qt::AlignLeft, Wrapping::Word, Truncation::None}},
        {"one line wider before, wrapped", {text, base, 380, left, Wrapping::Word, Truncation::None},
         {text, base, 120, left, Wrapping::Word, Truncation::None}},
        {"one line wider before, a word cut", {text, base, 380, left, Wrapping::Character, Truncation::None},
         {text, base, 30, left, Wrapping::Character, Truncation::None}},
        {"one line narrower before, right-aligned", {text, base, 340, left, Wrapping::Word, Truncation::None},
         {text, base, 380, Qt::AlignRight, Wrapping::Word, Truncation::None}},
        {"one line narrower before, centred", {text, base, 340, left, Wrapping::Word, Truncation::None},
         {text, base, 380, Qt::AlignHCenter, Wrapping::Word, Truncation::None}},
        {"one line narrower before, cut anywhere", {text, base, 340, left, Wrapping::Word, Truncation::None},
         {text, base, 380, left, Wrapping::Character, Truncation::None}},
        {"one line narrower before, bold", {text, base, 340, left, Wrapping::Word, Truncation::None},
         {text, bold, 380, left, Wrapping::Word, Truncation::None}},
        {"wrapped narrower before", {text, base, 120, left, Wrapping::Word, Truncation::None},
         {text, base, 380, left, Wrapping::Word, Truncation::None}},
        {"two lines narrower before", {QStringLiteral("Short\nThe second line"), base, 340, left, Wrapping::Word, Truncation::None},
         {QStringLiteral("Short\nThe second line"), base, 380, left, Wrapping::Word, Truncation::None}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each drawing measured first, as a row is, then drawn; the first one drawn again last.
        const Drawing steps[] = {c.before, c.drawing, c.before};
        for (const Drawing& step : steps) {
            QImage alone;
            std::thread([&] { alone = draw(step); }).join();
            TextLayout::boundingSize(step.text, step.font, step.width, step.wrapping,
                                     step.truncation);
            const QImage drawn = draw(step);
            EXPECT_TRUE(drawn == alone);
            EXPECT_TRUE(hasDarkPixels(drawn, drawn.rect()));
        }
    }
}

// A line is shortened exactly where the font's metrics shorten it, also when it was measured at
// other widths before (as a label is measured wide and then laid out at the width it took).
TEST(TextLayout, ALineIsElidedAsTheFontMetricsElideItAtEveryWidth)
{
    const QFont base = platform::Font::systemFont(13);
    QFont small = platform::Font::systemFont(11);
    // The metrics round each advance to whole points where the layout keeps design metrics.
    QFont hinted = base;
    hinted.setHintingPreference(QFont::PreferFullHinting);
    QFont smallHinted = small;
    smallHinted.setHintingPreference(QFont::PreferFullHinting);
    using Truncation = TextLayout::Truncation;
    const struct Case {
        const char* what;
        QString text;
        QFont font;
        Truncation truncation;
        Qt::TextElideMode mode;
    } cases[] = {
        {"a sentence, tail", QStringLiteral("The quick brown fox jumps over the lazy dog"), base,
         Truncation::Tail, Qt::ElideRight},
        {"a sentence, head", QStringLiteral("The quick brown fox jumps over the lazy dog"), base,
         Truncation::Head, Qt::ElideLeft},
        {"a date, middle", QStringLiteral("Wednesday, 14 December"), small, Truncation::Middle,
         Qt::ElideMiddle},
        {"a short word", QStringLiteral("Tomorrow"), small, Truncation::Tail, Qt::ElideRight},
        {"the longer of two lines", QStringLiteral("Short\nThe second line is longer"), base,
         Truncation::Tail, Qt::ElideRight},
        {"fully hinted, a sentence", QStringLiteral("The quick brown fox jumps over the lazy dog"),
         hinted, Truncation::Tail, Qt::ElideRight},
        {"fully hinted, a short word", QStringLiteral("Tomorrow"), smallHinted, Truncation::Tail,
         Qt::ElideRight},
        {"fully hinted, letters of their own width",
         QStringLiteral("Mmmm Wwww iiii llll jjjj ffff tttt rrrr"), smallHinted, Truncation::Tail,
         Qt::ElideRight},
    };
    // Around the advance, and then with more and more room to spare.
    const double offsets[] = {-4, -2, -1, -1.0 / 32, -1.0 / 64, -1.0 / 128, 0, 1.0 / 128,
                              1.0 / 64, 1.0 / 32, 3.0 / 64, 1, 2, 4, 8, 16, 32, 64};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QFontMetricsF metrics(c.font);
        const QStringList lines = c.text.split(QLatin1Char('\n'));
        double advance = 0;
        for (const QString& line : lines)
            advance = std::max(advance, metrics.horizontalAdvance(line));
        for (const double offset : offsets) {
            const double width = advance + offset;
            SCOPED_TRACE(width);
            TextLayout::boundingSize(c.text, c.font, 10000, TextLayout::Wrapping::None,
                                     c.truncation);
            QStringList elided;
            for (const QString& line : lines)
                elided << metrics.elidedText(line, c.mode, width);
            const QSizeF expected = TextLayout::boundingSize(
                elided.join(QLatin1Char('\n')), c.font, 1e7, TextLayout::Wrapping::None);
            const QSizeF measured = TextLayout::boundingSize(
                c.text, c.font, width, TextLayout::Wrapping::None, c.truncation);
            EXPECT_EQ(measured, QSizeF(std::min(expected.width(), width), expected.height()));
        }
    }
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
