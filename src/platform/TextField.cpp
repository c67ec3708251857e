// The text sits 2 points in from the left and right edges (4 in all, the allowance the
// toolkit's measuring makes), and 2 in from the top and bottom when bordered.
#include "platform/TextField.h"

#include "platform/Font.h"
#include "platform/StandardColors.h"

#include <QPainter>

namespace platform {
namespace {

TextLayout::Wrapping wrappingOf(TextField::LineBreakMode mode)
{
    switch (mode) {
    case TextField::LineBreakMode::WordWrapping:
        return TextLayout::Wrapping::Word;
    case TextField::LineBreakMode::CharWrapping:
        return TextLayout::Wrapping::Character;
    default:
        return TextLayout::Wrapping::None;
    }
}

TextLayout::Truncation truncationOf(TextField::LineBreakMode mode)
{
    switch (mode) {
    case TextField::LineBreakMode::TruncatingHead:
        return TextLayout::Truncation::Head;
    case TextField::LineBreakMode::TruncatingMiddle:
        return TextLayout::Truncation::Middle;
    case TextField::LineBreakMode::TruncatingTail:
        return TextLayout::Truncation::Tail;
    default:
        return TextLayout::Truncation::None;
    }
}

Qt::Alignment qtAlignment(TextField::Alignment alignment)
{
    switch (alignment) {
    case TextField::Alignment::Left:
        return Qt::AlignLeft | Qt::AlignAbsolute;
    case TextField::Alignment::Right:
        return Qt::AlignRight | Qt::AlignAbsolute;
    case TextField::Alignment::Center:
        return Qt::AlignHCenter;
    case TextField::Alignment::Justified:
        return Qt::AlignJustify;
    case TextField::Alignment::Natural:
        break;
    }
    return Qt::AlignLeading;
}

} // namespace

TextField::TextField(const QRectF& frame)
    : View(frame)
    , stringValue_(QLatin1String(""))
    , font_(Font::systemFont(13))
    , textColor_(StandardColors::black())
    , backgroundColor_(StandardColors::white())
{
}

void TextField::setStringValue(const QString& value)
{
    stringValue_ = value.isNull() ? QLatin1String("") : value;
    setNeedsDisplay();
}

void TextField::setFont(const QFont& font)
{
    font_ = font;
    setNeedsDisplay();
}

void TextField::setTextColor(const QColor& color)
{
    textColor_ = color;
    setNeedsDisplay();
}

void TextField::setBackgroundColor(const QColor& color)
{
    backgroundColor_ = color;
    setNeedsDisplay();
}

void TextField::setDrawsBackground(bool flag)
{
    drawsBackground_ = flag;
    setNeedsDisplay();
}

void TextField::setBordered(bool flag)
{
    bordered_ = flag;
    setNeedsDisplay();
}

void TextField::setAlignment(Alignment alignment)
{
    alignment_ = alignment;
    setNeedsDisplay();
}

void TextField::setLineBreakMode(LineBreakMode mode)
{
    lineBreakMode_ = mode;
    setNeedsDisplay();
}

void TextField::setWraps(bool flag)
{
    setLineBreakMode(flag ? LineBreakMode::WordWrapping : LineBreakMode::Clipping);
}

QSizeF TextField::boundingSizeOfText(const QString& text, double width) const
{
    return TextLayout::boundingSize(text, font_, width, wrappingOf(lineBreakMode_),
                                    truncationOf(lineBreakMode_));
}

void TextField::drawRect(QPainter& painter, const QRectF&)
{
    const QRectF all = bounds();
    if (drawsBackground_ && backgroundColor_.isValid())
        painter.fillRect(all, backgroundColor_);
    if (bordered_) {
        painter.save();
        painter.setPen(QPen(StandardColors::controlBorder(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(all.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.restore();
    }
    const double vertical = bordered_ ? 2 : 0;
    const QRectF textRect = all.adjusted(2, vertical, -2, -vertical);
    TextLayout::draw(painter, textRect, stringValue_, font_, textColor_, qtAlignment(alignment_),
                     wrappingOf(lineBreakMode_), truncationOf(lineBreakMode_));
}

} // namespace platform
