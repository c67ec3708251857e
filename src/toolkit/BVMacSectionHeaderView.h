// The header above a table section: a title on a flat or two-tone background with a one-point
// line along its bottom edge. Screen headers subclass it and set its colours.
#pragma once

#include "platform/TextField.h"
#include "platform/View.h"

#include <QColor>

class BVMacSectionHeaderView : public platform::View {
public:
    explicit BVMacSectionHeaderView(const QRectF& frame = QRectF());

    // A null title shows as empty.
    void setTitle(const QString& title);
    platform::TextField* labelView() const { return labelView_; }

    // Colours; invalid = none. The setters only store, except setTextColor, which also
    // recolours the title.
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color) { backgroundColor_ = color; }
    // The gradient's starting colour (bottom edge); none = a flat background.
    QColor backgroundAlternativeColor() const { return backgroundAlternativeColor_; }
    void setBackgroundAlternativeColor(const QColor& color)
    {
        backgroundAlternativeColor_ = color;
    }
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    // Kept for subclasses; the base does not draw it.
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color) { borderColor_ = color; }
    // The bottom line; none = no line.
    QColor borderAlternativeColor() const { return borderAlternativeColor_; }
    void setBorderAlternativeColor(const QColor& color) { borderAlternativeColor_ = color; }

    // Sets the size, then always lays out.
    void setFrameSize(const QSizeF& size) override;
    // The title gets (6, 5, width - 12, height - 8).
    virtual void applyLayout();
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

private:
    platform::TextField* labelView_ = nullptr;
    QColor backgroundColor_;
    QColor backgroundAlternativeColor_;
    QColor textColor_;
    QColor borderColor_;
    QColor borderAlternativeColor_;
};
