// One QTextLayout per text, line breaks turned into line separators so that the paragraphs of
// a text stay one layout; design metrics keep widths independent of hinting.
#include "platform/TextLayout.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace platform {
namespace {

// What the font's metrics said of recent lines, per thread: a label is measured at the width it
// may take, then laid out and drawn at the narrower width its text took, and eliding it again at
// each width shaped the text each time. Forgotten all at once when full, and when the
// application's font changes.
class LineElision {
public:
    static constexpr qsizetype Capacity = 2048;

    // What the metrics' elision makes of line at width. Eliding keeps a line whose advance is
    // at most the width and shortens it otherwise, so a line kept whole at one width is kept at
    // any wider one and a line shortened at one width is shortened at any narrower one.
    QString elided(const QString& line, const QFont& font, Qt::TextElideMode mode, double width)
    {
        const QFontMetricsF metrics(font);
        // A line holding length variants is elided by choosing among them.
        if (line.contains(QChar(0x9c)))
            return metrics.elidedText(line, mode, width);
        Known& known = knownOf(line, font);
        if (width >= known.wholeFrom)
            return line;
        // A line kept whole at a wider width, or one that would be even were each of its
        // characters the font's widest (a label measured at a width meant as unbounded), is
        // measured rather than elided: its advance then answers every narrower width without
        // shaping it again.
        if (width > known.shortenedUpTo && !known.advance
            && (known.wholeFrom < Unknown || metrics.maxWidth() * double(line.size()) <= width))
            known.advance = metrics.horizontalAdvance(line);
        // Both counted in 64ths of a point; within a hair of the width the metrics decide.
        if (known.advance && *known.advance <= width - 1.0 / 32) {
            known.wholeFrom = width;
            return line;
        }
        QString result = metrics.elidedText(line, mode, width);
        if (result == line)
            known.wholeFrom = std::min(known.wholeFrom, width);
        else
            known.shortenedUpTo = std::max(known.shortenedUpTo, width);
        return result;
    }

private:
    static constexpr double Unknown = std::numeric_limits<double>::infinity();
    struct Line {
        QString text;
        QFont font;
        bool operator==(const Line& other) const
        {
            return text == other.text && font == other.font;
        }
    };
    friend size_t qHash(const Line& line, size_t seed = 0)
    {
        return qHashMulti(seed, line.text, line.font.pointSizeF(), line.font.pixelSize());
    }
    struct Known {
        double wholeFrom = Unknown;  // kept whole at this width
        double shortenedUpTo = -1;   // shortened at this width
        std::optional<qreal> advance; // measured once kept whole and then asked narrower
    };

    Known& knownOf(const QString& line, const QFont& font)
    {
        const QFont applicationFont = QGuiApplication::font();
        if (!(applicationFont == applicationFont_)) {
            lines_.clear();
            applicationFont_ = applicationFont;
        }
        Line key {line, font};
        if (const auto found = lines_.find(key); found != lines_.end())
            return *found;
        if (lines_.size() >= Capacity)
            lines_.clear();
        return *lines_.insert(std::move(key), Known {});
    }

    QFont applicationFont_;
    QHash<Line, Known> lines_;
};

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
    thread_local LineElision elision;
    QStringList lines = result.split(QChar::LineSeparator);
    for (QString& line : lines)
        line = elision.elided(line, font, mode, std::max(0.0, width));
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

// A text laid out: what its measure depends on, and its lines' alignment.
struct Laid {
    Measure measure;
    int alignment;
    bool operator==(const Laid& other) const
    {
        return alignment == other.alignment && measure == other.measure;
    }
};

size_t qHash(const Laid& laid, size_t seed = 0)
{
    return qHashMulti(seed, laid.measure, laid.alignment);
}

// Its lines and their bounding size.
struct LaidText {
    LaidText(const QString& prepared, const Measure& measure, Qt::Alignment alignment)
        : layout(prepared, measure.font)
        , size(layOut(layout, measure.width, measure.wrapping, alignment))
    {
    }
    QTextLayout layout;
    QSizeF size;
};

// Recent layouts, per thread: a row's labels are laid out when the row is measured and again
// when it is drawn, in the same frame and at the same width; shaping them once is enough. Two
// generations, so that the newest layouts survive a full one; forgotten when the application's
// font changes, as the measures are.
template <typename Key, typename Value = std::shared_ptr<const LaidText>>
class LayoutCache {
public:
    static constexpr qsizetype Generation = 128;

    // A default Value when not kept.
    Value find(const Key& key)
    {
        forgetOnFontChange();
        if (const auto found = current_.constFind(key); found != current_.cend())
            return *found;
        if (const auto found = previous_.constFind(key); found != previous_.cend())
            return *found;
        return Value();
    }
    void insert(const Key& key, Value layout)
    {
        if (current_.size() >= Generation)
            previous_ = std::exchange(current_, {});
        current_.insert(key, std::move(layout));
    }

private:
    void forgetOnFontChange()
    {
        const QFont applicationFont = QGuiApplication::font();
        if (applicationFont == applicationFont_)
            return;
        current_.clear();
        previous_.clear();
        applicationFont_ = applicationFont;
    }

    QFont applicationFont_;
    QHash<Key, Value> current_;
    QHash<Key, Value> previous_;
};

// A left-to-right line that does not wrap, placed at the left, is laid out alike at every width
// it is given: the width only decides what eliding leaves of it. Such layouts are kept by what
// is left.
struct Unwrapped {
    QString prepared;
    QFont font;
    int alignment;
    bool operator==(const Unwrapped& other) const
    {
        return alignment == other.alignment && prepared == other.prepared && font == other.font;
    }
};

size_t qHash(const Unwrapped& unwrapped, size_t seed = 0)
{
    return qHashMulti(seed, unwrapped.prepared, unwrapped.alignment, unwrapped.font.pointSizeF(),
                      unwrapped.font.pixelSize());
}

// A left-to-right text placed at the left that wraps, and that one line held whole at some
// width, breaks nowhere at any wider width either: it is laid out alike there. A row measures
// its title at one width and lays it out at a wider one; such layouts are kept by text, font,
// alignment and wrapping, with the narrowest width one line held the text at.
struct OneLine {
    QString prepared;
    QFont font;
    int alignment;
    TextLayout::Wrapping wrapping;
    bool operator==(const OneLine& other) const
    {
        return alignment == other.alignment && wrapping == other.wrapping
            && prepared == other.prepared && font == other.font;
    }
};

size_t qHash(const OneLine& line, size_t seed = 0)
{
    return qHashMulti(seed, line.prepared, line.alignment, int(line.wrapping),
                      line.font.pointSizeF(), line.font.pixelSize());
}

struct OneLineLaid {
    std::shared_ptr<const LaidText> text;
    double from = 0;
};

LayoutCache<OneLine, OneLineLaid>& oneLineLayouts()
{
    thread_local LayoutCache<OneLine, OneLineLaid> cache;
    return cache;
}

LayoutCache<Laid>& layouts()
{
    thread_local LayoutCache<Laid> cache;
    return cache;
}

LayoutCache<Unwrapped>& unwrappedLayouts()
{
    thread_local LayoutCache<Unwrapped> cache;
    return cache;
}

// Left, and left in absolute terms, place the lines of a left-to-right text alike in a
// left-to-right application: a field aligned left then draws the layout its measure made.
int alignmentKey(const QString& text, Qt::Alignment alignment)
{
    if ((alignment & Qt::AlignHorizontal_Mask) == (Qt::AlignLeft | Qt::AlignAbsolute)
        && !text.isRightToLeft() && QGuiApplication::layoutDirection() == Qt::LeftToRight)
        alignment &= ~Qt::AlignAbsolute;
    return int(alignment);
}

// A line of letters that one glyph each draws, in a left-to-right application: no line
// break, control character, soft hyphen, nor anything that joins or reorders (below the
// combining marks).
bool isPlainLine(const QString& text)
{
    if (QGuiApplication::layoutDirection() != Qt::LeftToRight)
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u >= 0x20 && u < 0x300 && !(u >= 0x7f && u < 0xa0) && u != 0xad;
    });
}

// The line laid out at no width limit, from the cache or laid out now from `measure` (and kept).
std::shared_ptr<const LaidText> unwrappedLayout(const Unwrapped& unwrapped, const Measure& measure)
{
    std::shared_ptr<const LaidText> text = unwrappedLayouts().find(unwrapped);
    if (!text) {
        text = std::make_shared<const LaidText>(unwrapped.prepared, measure,
                                                Qt::Alignment(unwrapped.alignment));
        unwrappedLayouts().insert(unwrapped, text);
    }
    return text;
}

// A truncated plain line placed at the left, laid out whole; answers it when it fits its width
// with room to spare, so that eliding would keep it whole, and null otherwise. Eliding measures
// with the font's own advances, which full hinting rounds (a glyph's advance and its kerning by
// at most half a point each) where the layout keeps design metrics: a point a character covers
// that. Kept as the line's layout at any width either way, and laid out once: eliding would
// shape the line once more only to keep it.
std::shared_ptr<const LaidText> wholeWithRoomToSpare(const Measure& measure, int alignment)
{
    if (measure.wrapping != TextLayout::Wrapping::None
        || measure.truncation == TextLayout::Truncation::None
        || (Qt::Alignment(alignment) & Qt::AlignHorizontal_Mask) != Qt::AlignLeft
        || !isPlainLine(measure.text))
        return nullptr;
    const std::shared_ptr<const LaidText> text
        = unwrappedLayout({measure.text, measure.font, alignment}, measure);
    const double room = double(measure.text.size()) + 1.0 / 32;
    return text->size.width() + room <= measure.width ? text : nullptr;
}

// The text laid out at the measure's width, from the caches or laid out now (and kept).
std::shared_ptr<const LaidText> laidOut(const Measure& measure, Qt::Alignment alignment)
{
    const Laid laid {measure, alignmentKey(measure.text, alignment)};
    std::shared_ptr<const LaidText> text = layouts().find(laid);
    if (text)
        return text;
    if ((text = wholeWithRoomToSpare(measure, laid.alignment))) {
        layouts().insert(laid, text);
        return text;
    }
    const QString lines = prepared(measure.text, measure.font, measure.width, measure.wrapping,
                                   measure.truncation);
    const bool leftToRight
        = (Qt::Alignment(laid.alignment) & Qt::AlignHorizontal_Mask) == Qt::AlignLeft
        && !lines.isRightToLeft() && QGuiApplication::layoutDirection() == Qt::LeftToRight;
    const bool anyWidth = leftToRight && measure.wrapping == TextLayout::Wrapping::None;
    const bool wraps = leftToRight && measure.wrapping != TextLayout::Wrapping::None;
    const OneLine oneLine {wraps ? lines : QString(), measure.font, laid.alignment,
                           measure.wrapping};
    if (anyWidth) {
        text = unwrappedLayout({lines, measure.font, laid.alignment}, measure);
    } else if (wraps) {
        const OneLineLaid whole = oneLineLayouts().find(oneLine);
        if (whole.text && measure.width >= whole.from)
            text = whole.text;
    }
    if (!text) {
        text = std::make_shared<const LaidText>(lines, measure, alignment);
        if (wraps && text->layout.lineCount() == 1)
            oneLineLayouts().insert(oneLine, {text, measure.width});
    }
    layouts().insert(laid, text);
    return text;
}

QSizeF measured(const Measure& measure)
{
    QSizeF size = laidOut(measure, Qt::AlignLeft)->size;
    if (measure.wrapping != TextLayout::Wrapping::None
        || measure.truncation != TextLayout::Truncation::None)
        size.setWidth(std::min(size.width(), std::max(0.0, measure.width)));
    return size;
}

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
    const QSizeF size = measured(measure);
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
    const auto layout = laidOut({text, font, rect.width(), wrapping, truncation}, alignment);
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setPen(color);
    layout->layout.draw(&painter, rect.topLeft());
    painter.restore();
}

} // namespace platform
