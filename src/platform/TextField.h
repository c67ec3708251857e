// A text field as the toolkit uses it for labels: text in a font, colour and alignment, wrapped
// or truncated, optionally on a background and inside a border. Stands in for the Mac
// platform's text field; editing (a field editor over the text) comes with the entry controls.
#pragma once

#include "platform/TextLayout.h"
#include "platform/View.h"

#include <QColor>
#include <QFont>

namespace platform {

class TextField : public View {
    Q_OBJECT

public:
    enum class Alignment { Left, Right, Center, Justified, Natural };
    enum class LineBreakMode {
        WordWrapping,
        CharWrapping,
        Clipping,
        TruncatingHead,
        TruncatingTail,
        TruncatingMiddle,
    };

    // Defaults: empty text, the 13-point system font, black text, no background drawn, no
    // border, editable and selectable, natural alignment, clipping.
    explicit TextField(const QRectF& frame = QRectF());

    QString stringValue() const { return stringValue_; }
    // A null string is stored as the empty string.
    void setStringValue(const QString& value);
    QFont font() const { return font_; }
    void setFont(const QFont& font);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool flag);
    // A bordered field draws a one-point line inside its bounds and insets its text by 2 more
    // points at the top and bottom.
    bool isBordered() const { return bordered_; }
    void setBordered(bool flag);
    bool isEditable() const { return editable_; }
    void setEditable(bool flag) { editable_ = flag; }
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool flag) { selectable_ = flag; }
    Alignment alignment() const { return alignment_; }
    void setAlignment(Alignment alignment);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);
    // Wrapping switches to word wrapping; not wrapping to clipping.
    bool wraps() const { return isWrapping(lineBreakMode_); }
    void setWraps(bool flag);

    static bool isWrapping(LineBreakMode mode)
    {
        return mode == LineBreakMode::WordWrapping || mode == LineBreakMode::CharWrapping;
    }
    // The bounding size of text drawn with this field's font and line breaks at width (an
    // unbounded height); the field's text is drawn at its bounds width less 4.
    QSizeF boundingSizeOfText(const QString& text, double width) const;

    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

private:
    QString stringValue_;
    QFont font_;
    QColor textColor_;
    QColor backgroundColor_;
    bool drawsBackground_ = false;
    bool bordered_ = false;
    bool editable_ = true;
    bool selectable_ = true;
    Alignment alignment_ = Alignment::Natural;
    LineBreakMode lineBreakMode_ = LineBreakMode::Clipping;
};

} // namespace platform
