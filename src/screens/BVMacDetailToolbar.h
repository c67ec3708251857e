// BVMacDetailToolbar: the button bar of the detail editor (Cancel and OK) and of the progress
// view: plain push buttons, 10 points apart, on no background, with two optional border lines.
#pragma once

#include "screens/BVMacContextToolbar.h"

#include <QColor>

class BVMacDetailToolbar : public BVMacContextToolbar {
    Q_OBJECT

public:
    // 50 high, no colours, gap 10.
    explicit BVMacDetailToolbar(const QRectF& frame = QRectF());

    // A plain button (type 0) whatever type is asked for.
    BVMacContextToolbarButton* createToolbarButton(const QRectF& frame, uint32_t type) override;
    // The buttons present when the bar lands in a window become plain, light buttons.
    void viewDidMoveToWindow() override;
    // The context toolbar's drawing, then a line of each border colour set along the top.
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

    // Invalid: no line (nothing sets them by default).
    QColor borderLightColor() const { return borderLightColor_; }
    void setBorderLightColor(const QColor& color) { borderLightColor_ = color; }
    QColor borderDarkColor() const { return borderDarkColor_; }
    void setBorderDarkColor(const QColor& color) { borderDarkColor_ = color; }

private:
    QColor borderLightColor_;
    QColor borderDarkColor_;
};
