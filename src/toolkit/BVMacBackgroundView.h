// A view that fills its bounds with one colour, or draws nothing without one.
#pragma once

#include "platform/View.h"

#include <QColor>

class BVMacBackgroundView : public platform::View {
public:
    explicit BVMacBackgroundView(const QRectF& frame = QRectF());

    // Invalid (the default) = no colour.
    QColor backgroundColor() const { return backgroundColor_; }
    // Stores the colour and asks for a redraw.
    void setBackgroundColor(const QColor& color);

    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

private:
    QColor backgroundColor_;
};
