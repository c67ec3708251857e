// A view that shows an image at its own size, centred in the view's bounds. Stands in for the
// Mac platform's image view (unscaled, centred).
#pragma once

#include "platform/View.h"

#include <QImage>

namespace platform {

class ImageView : public View {
    Q_OBJECT

public:
    explicit ImageView(const QRectF& frame = QRectF());

    // A null image shows nothing.
    QImage image() const { return image_; }
    void setImage(const QImage& image);
    bool hasImage() const { return !image_.isNull(); }
    // The image's size in points (its device pixel ratio applied); zero without an image.
    QSizeF imageSize() const;

    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

private:
    QImage image_;
};

} // namespace platform
