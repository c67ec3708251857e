// One QTextLayout per text, line breaks turned into line separators so that the paragraphs of
// a text stay one layout; design metrics keep widths independent of hinting.
#include "platform/TextLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace platform {
namespace {

QString prepared(const QString& text, const QFont& font, double width,
                 TextLayout::Wrapping wrapping, TextLayout::Truncation truncation)
{
    QString result = text;
    result.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    result.replace(QLatin1Char('\n'), QChar::LineSeparator);
    result.replace(QLatin1Char('\r'), QChar::LineSeparator);
    if (wrapping != TextLayout::Wrapping::None || truncation == TextLayout::Truncation::None)
        return result;
    Qt::TextElideMode mode = Qt::ElideRight;
    if (truncation == TextLayout::Truncation::Head)
        mode = Qt::ElideLeft;
    else if (truncation == TextLayout::Truncation::Middle)
        mode = Qt::ElideMiddle;
    const QFontMetricsF metrics(font);
    QStringList lines = result.split(QChar::LineSeparator);
    for (QString& line : lines)
        line = metrics.elidedText(line, mode, std::max(0.0, width));
    return lines.join(QChar::LineSeparator);
}

// Lays text out at width; answers the bounding size of its lines.
QSizeF layOut(QTextLayout& layout, double width, TextLayout::Wrapping wrapping,
              Qt::Alignment alignment)
{
    QTextOption option;
    switch (wrapping) {
    case TextLayout::Wrapping::Word:
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        break;
    case TextLayout::Wrapping::Character:
        option.setWrapMode(QTextOption::WrapAnywhere);
        break;
    case TextLayout::Wrapping::None:
        option.setWrapMode(QTextOption::NoWrap);
        break;
    }
    option.setAlignment(alignment);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    const double lineWidth = std::max(0.0, width);
    double height = 0;
    double widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, double(line.naturalTextWidth()));
    }
    layout.endLayout();
    return QSizeF(widest, height);
}

} // namespace

QSizeF TextLayout::boundingSize(const QString& text, const QFont& font, double width,
                                Wrapping wrapping, Truncation truncation)
{
    if (text.isEmpty())
        return QSizeF(0, 0);
    QTextLayout layout(prepared(text, font, width, wrapping, truncation), font);
    QSizeF size = layOut(layout, width, wrapping, Qt::AlignLeft);
    if (wrapping != Wrapping::None || truncation != Truncation::None)
        size.setWidth(std::min(size.width(), std::max(0.0, width)));
    return size;
}

void TextLayout::draw(QPainter& painter, const QRectF& rect, const QString& text,
                      const QFont& font, const QColor& color, Qt::Alignment alignment,
                      Wrapping wrapping, Truncation truncation)
{
    if (text.isEmpty() || !color.isValid())
        return;
    QTextLayout layout(prepared(text, font, rect.width(), wrapping, truncation), font);
    layOut(layout, rect.width(), wrapping, alignment);
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setPen(color);
    layout.draw(&painter, rect.topLeft());
    painter.restore();
}

} // namespace platform
