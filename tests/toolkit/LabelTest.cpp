/*
 * Checks the sizes that BVMacLabel and BVMacBadgeLabel report for their text, then the label's
 * defaults and the badge's inner frame, colours and painted pixels. Expected text sizes are
 * measured with platform::TextLayout in the label's own font, so they hold whatever font the
 * machine supplies; paddings, badge widths and colours are fixed numbers. The size tests set the
 * text and style first and then ask for a size, without a window or a layout pass. Only the last
 * test places a badge in a parent view and renders it.
 */
#include "Boxes.h"

#include "platform/TextLayout.h"
#include "toolkit/BVMacBadgeLabel.h"
#include "toolkit/BVMacLabel.h"

#include <gtest/gtest.h>

#include <cmath>

using LineBreak = platform::TextField::LineBreakMode;

namespace {

const QString Sentence = QStringLiteral("Call the plumber about the kitchen sink before Friday");

// Returns the raw height, which may be fractional; callers round it the way the label does. The
// width is the one left for the text, so callers take the label's padding of 4 off first.
double textHeight(const BVMacLabel& label, const QString& text, double width)
{
    return platform::TextLayout::boundingSize(text, label.font(), width,
                                              platform::TextLayout::Wrapping::Word)
        .height();
}

} // namespace

TEST(Label, WrappedTextIsMeasuredForTheWidthLessFourRoundedUp)
{
    BVMacLabel label;
    label.setStringValue(Sentence);
    const double line = textHeight(label, QStringLiteral("C"), 1000);
    for (double width : {80.0, 150.0, 1000.0}) {
        const QSizeF size = label.preferredSizeThatFits(QSizeF(width, 1));
        EXPECT_EQ(size.width(), width);
        // At width 80 the text is laid out in 76. The cast to float comes before the rounding up:
        // a height of 34.0000000001 becomes 34 as a float and stays 34, where rounding the double
        // up would give 35.
        EXPECT_EQ(size.height(), std::ceil(float(textHeight(label, Sentence, width - 4))));
        EXPECT_EQ(size.height(), std::floor(size.height()));
    }
    // Rounding the line height down leaves slack for fractional line heights, so this checks for
    // at least four lines without depending on the font.
    EXPECT_GE(label.preferredSizeThatFits(QSizeF(80, 0)).height(), 4 * std::floor(line));
    EXPECT_EQ(label.preferredSizeThatFits(QSizeF(1000, 0)).height(), std::ceil(float(line)));
    // With no width given, a wrapping label reports ten million as its width, and the sentence
    // stays on one line.
    EXPECT_EQ(label.preferredSize(), QSizeF(10000000, std::ceil(float(line))));
    EXPECT_EQ(label.flexible(), BVMacLayoutable::Fixed);
    // A word longer than the width breaks inside the word rather than running out.
    label.setStringValue(QStringLiteral("Supercalifragilisticexpialidocious"));
    EXPECT_GE(label.preferredSizeThatFits(QSizeF(60, 0)).height(), 2 * std::floor(line));
}

TEST(Label, NumberOfLinesLimitsTheHeight)
{
    BVMacLabel label;
    label.setStringValue(QStringLiteral("one\ntwo\nthree"));
    // One line's height is reported although the text has three; 196 below is the width of 200
    // less 4.
    const double line = label.preferredLineSizeThatFits(QSizeF(200, 0)).height();
    EXPECT_EQ(line, std::ceil(float(textHeight(label, QStringLiteral("o"), 196))));
    // The sum is rounded, not each line: a line of 16.3 gives 48.9 and so 49, not 3 * 17 = 51.
    const double threeLines = std::ceil(float(3 * textHeight(label, QStringLiteral("o"), 196)));
    EXPECT_EQ(label.preferredSizeThatFits(QSizeF(200, 0)).height(), threeLines);
    label.setNumberOfLines(2);
    EXPECT_EQ(label.preferredSizeThatFits(QSizeF(200, 0)), QSizeF(200, 2 * line));
    label.setNumberOfLines(5);
    // A limit above the actual line count adds no empty lines.
    EXPECT_EQ(label.preferredSizeThatFits(QSizeF(200, 0)).height(), threeLines);
}

TEST(Label, EmptyBorderedAndTruncatingLabels)
{
    struct Case {
        LineBreak mode;
        bool bordered;
        QSizeF size;
    };
    // Without text, the wrapping modes keep the offered width of 120 while the others shrink to
    // nothing. A border adds 4 to the height, and to the width only where the label does not
    // already take the offered one. The offered height of 50 never shows in the result.
    const Case cases[] = {
        {LineBreak::WordWrapping, false, QSizeF(120, 0)},
        {LineBreak::CharWrapping, false, QSizeF(120, 0)},
        {LineBreak::TruncatingTail, false, QSizeF(0, 0)},
        {LineBreak::Clipping, false, QSizeF(0, 0)},
        {LineBreak::WordWrapping, true, QSizeF(120, 4)},
        {LineBreak::TruncatingTail, true, QSizeF(4, 4)},
    };
    for (const Case& c : cases) {
        BVMacLabel label;
        label.setLineBreakMode(c.mode);
        label.setBordered(c.bordered);
        label.setStringValue(QString());
        EXPECT_EQ(label.preferredSizeThatFits(QSizeF(120, 50)), c.size) << int(c.mode);
    }
    BVMacLabel truncating;
    truncating.setLineBreakMode(LineBreak::TruncatingTail);
    truncating.setStringValue(QStringLiteral("Inbox"));
    const QSizeF natural = platform::TextLayout::boundingSize(
        QStringLiteral("Inbox"), truncating.font(), 1000, platform::TextLayout::Wrapping::None);
    EXPECT_EQ(truncating.preferredSize(),
              QSizeF(std::ceil(float(natural.width())), std::ceil(float(natural.height()))));
    truncating.setBordered(true);
    EXPECT_EQ(truncating.preferredSize(), QSizeF(std::ceil(float(natural.width() + 4)),
                                                 std::ceil(float(natural.height() + 4))));
    // The label is still bordered here, yet the height of a line leaves out the border's 4.
    EXPECT_EQ(truncating.preferredLineSizeThatFits(QSizeF(100, 0)).height(),
              std::ceil(float(natural.height())));
}

TEST(Label, DefaultsOfALabel)
{
    BVMacLabel label;
    EXPECT_FALSE(label.isEditable());
    EXPECT_FALSE(label.drawsBackground());
    EXPECT_FALSE(label.isBordered());
    EXPECT_TRUE(label.wraps());
    EXPECT_EQ(label.lineBreakMode(), LineBreak::WordWrapping);
    EXPECT_EQ(label.alignment(), platform::TextField::Alignment::Left);
    EXPECT_EQ(label.textColor(), QColor(Qt::black));
    EXPECT_EQ(label.numberOfLines(), 0);
    label.setStringValue(QString());
    EXPECT_TRUE(label.stringValue().isEmpty());
    // A null string goes in, but an empty, non-null one comes back.
    EXPECT_FALSE(label.stringValue().isNull());
}

TEST(BadgeLabel, WidthFollowsTheNumberOfCharacters)
{
    BVMacBadgeLabel badge;
    // One and two characters share the width 28; each further one adds 10, so three give 38 and
    // four give 48. One badge serves all cases, so its width must follow the latest text.
    const std::pair<QString, double> cases[] = {
        {QString(), 0},
        {QStringLiteral(""), 0},
        {QStringLiteral("7"), 28},
        {QStringLiteral("42"), 28},
        {QStringLiteral("123"), 38},
        {QStringLiteral("1234"), 48},
    };
    for (const auto& [text, width] : cases) {
        badge.setStringValue(text);
        EXPECT_EQ(badge.preferredBadgeWidth(), width) << text.toStdString();
    }
}

TEST(BadgeLabel, FramesColoursAndDrawing)
{
    auto backdrop = std::make_unique<platform::View>(QRectF(0, 0, 40, 20));
    auto* badge = new BVMacBadgeLabel();
    backdrop->addSubview(badge);
    badge->setStringValue(QStringLiteral("12"));
    badge->setFrame(QRectF(0, 0, 4, 18));
    // The label is 6 narrower than the badge. A width of 4 would leave -2, and the label gets an
    // empty frame instead of a negative one.
    EXPECT_EQ(badge->labelView()->frame(), QRectF());
    badge->setFrame(QRectF(2, 1, 30, 18));
    // Insets of 3 at the sides and 1 above and below: 30 - 6 = 24 and 18 - 2 = 16, in the badge's
    // own coordinates.
    EXPECT_EQ(badge->labelView()->frame(), QRectF(3, 1, 24, 16));

    EXPECT_EQ(badge->labelView()->textColor(), QColor(Qt::white));
    badge->setSelected(true);
    EXPECT_EQ(badge->labelView()->textColor(), QColor(0, 100, 189));
    badge->setBadgeTitleColor(Qt::yellow); // applies at once, even while selected
    EXPECT_EQ(badge->labelView()->textColor(), QColor(Qt::yellow));
    badge->setSelected(false);
    EXPECT_EQ(badge->labelView()->textColor(), QColor(Qt::yellow));

    QImage image = backdrop->grab().toImage();
    // The badge sits at (2, 1) in the backdrop and its label starts at x = 2 + 3 = 5, so the pixel
    // at x = 4 shows the fill and no text.
    EXPECT_EQ(image.pixelColor(2 + 2, 1 + 9), QColor(151, 168, 198)); // left edge, mid height
    EXPECT_NE(image.pixelColor(2, 1), QColor(151, 168, 198));         // rounded corner
    badge->setSelected(true);
    image = backdrop->grab().toImage();
    EXPECT_EQ(image.pixelColor(2 + 2, 1 + 9), QColor(Qt::white));
}
