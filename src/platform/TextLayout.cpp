// One QTextLayout per text, line breaks turned into line separators so that the paragraphs of
// a text stay one layout; design metrics keep widths independent of hinting.
#include "platform/TextLayout.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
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

QSizeF measured(const QString& text, const QFont& font, double width,
                TextLayout::Wrapping wrapping, TextLayout::Truncation truncation)
{
    QTextLayout layout(prepared(text, font, width, wrapping, truncation), font);
    QSizeF size = layOut(layout, width, wrapping, Qt::AlignLeft);
    if (wrapping != TextLayout::Wrapping::None || truncation != TextLayout::Truncation::None)
        size.setWidth(std::min(size.width(), std::max(0.0, width)));
    return size;
}

// What a measure depends on.
struct Measure {
    QString text;
    QFont font;
    double width;
    TextLayout::Wrapping wrapping;
    TextLayout::Truncation truncation;
    bool operator==(const Measure& other) const
    {
        return width == other.width && wrapping == other.wrapping
            && truncation == other.truncation && text == other.text && font == other.font;
    }
};

size_t qHash(const Measure& measure, size_t seed = 0)
{
    return qHashMulti(seed, measure.text, measure.width, int(measure.wrapping),
                      int(measure.truncation), measure.font.pointSizeF(),
                      measure.font.pixelSize());
}

// Recent measures, per thread. A row is measured when it is built and again when it is laid
// out, at the same width; a list's rows share their labels' placeholder and dates. Forgotten
// all at once when full, and when the application's font changes (a font that leaves parts
// unset takes them from it).
struct MeasureCache {
    static constexpr qsizetype Capacity = 2048;
    QFont applicationFont;
    QHash<Measure, QSizeF> sizes;
};

} // namespace

QSizeF TextLayout::boundingSize(const QString& text, const QFont& font, double width,
                                Wrapping wrapping, Truncation truncation)
{
    if (text.isEmpty())
        return QSizeF(0, 0);
    thread_local MeasureCache cache;
    const QFont applicationFont = QGuiApplication::font();
    if (!(cache.applicationFont == applicationFont)) {
        cache.sizes.clear();
        cache.applicationFont = applicationFont;
    }
    Measure measure {text, font, width, wrapping, truncation};
    if (const auto found = cache.sizes.constFind(measure); found != cache.sizes.cend())
        return *found;
    const QSizeF size = measured(text, font, width, wrapping, truncation);
    if (cache.sizes.size() >= MeasureCache::Capacity)
        cache.sizes.clear();
    cache.sizes.insert(std::move(measure), size);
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
