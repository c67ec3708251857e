// Lays out, measures and draws plain text in lines, the way the Mac platform's string drawing
// does for the toolkit's text fields: measured from the top of the first line, line heights
// including the font's leading.
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace platform {

class TextLayout {
public:
    // How lines break at the available width.
    enum class Wrapping {
        Word,      // at word boundaries, inside a word only when it does not fit alone
        Character, // anywhere
        None,      // only at line breaks in the text; longer lines run past the width
    };
    // Where a line that does not fit is shortened (Wrapping::None only).
    enum class Truncation { None, Head, Middle, Tail };

    // The bounding size of text laid out at width (width of the widest line, at most width when
    // wrapping or truncating; height of all lines). Empty text measures 0 x 0.
    static QSizeF boundingSize(const QString& text, const QFont& font, double width,
                               Wrapping wrapping, Truncation truncation = Truncation::None);
    // Draws text from the top of rect, laid out at rect's width, clipped to rect.
    static void draw(QPainter& painter, const QRectF& rect, const QString& text,
                     const QFont& font, const QColor& color, Qt::Alignment alignment,
                     Wrapping wrapping, Truncation truncation = Truncation::None);
};

} // namespace platform
