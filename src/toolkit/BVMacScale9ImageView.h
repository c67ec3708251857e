// BVMacScale9ImageView: draws a plain image in nine slices stretched to its bounds, with a centre
// rectangle of its own.
#pragma once

#include "platform/Image.h"
#include "platform/View.h"

class BVMacScale9ImageView : public platform::View {
public:
    explicit BVMacScale9ImageView(const QRectF& frame = QRectF());

    // A null image (the default) draws nothing.
    const platform::Image& image() const { return image_; }
    void setImage(const platform::Image& image);
    // In the image's points with the origin at its bottom-left; the zero rectangle at first.
    // Setting it does not redraw: callers set it together with the image.
    QRectF centerRect() const { return centerRect_; }
    void setCenterRect(const QRectF& rect) { centerRect_ = rect; }

    void setFrameSize(const QSizeF& size) override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

private:
    platform::Image image_;
    QRectF centerRect_;
};
