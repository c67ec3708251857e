// A layoutable view with a border of its own width on each edge, in one colour, that fits its
// first subview inside the borders.
#pragma once

#include "toolkit/BVMacLayoutableView.h"

#include <QColor>

class BVMacBorderView : public BVMacLayoutableView {
public:
    explicit BVMacBorderView(const QRectF& frame = QRectF());

    // Invalid (the default) = no border drawn. The setters neither redraw nor lay out.
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color) { borderColor_ = color; }
    double borderLeft() const { return borderLeft_; }
    void setBorderLeft(double width) { borderLeft_ = width; }
    double borderRight() const { return borderRight_; }
    void setBorderRight(double width) { borderRight_ = width; }
    double borderTop() const { return borderTop_; }
    void setBorderTop(double width) { borderTop_ = width; }
    double borderBottom() const { return borderBottom_; }
    void setBorderBottom(double width) { borderBottom_ = width; }

    // The first subview gets the bounds less the borders; other subviews are left alone.
    void applyLayout() override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

private:
    QColor borderColor_;
    double borderLeft_ = 0;
    double borderRight_ = 0;
    double borderTop_ = 0;
    double borderBottom_ = 0;
};
