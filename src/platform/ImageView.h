// A view that shows an image at its own size, centred in the view's bounds. Stands in for the
// Mac platform's image view (unscaled, centred).
#pragma once

#include "platform/Image.h"
#include "platform/View.h"

namespace platform {

class ImageView : public View {
    Q_OBJECT

public:
    explicit ImageView(const QRectF& frame = QRectF());

    // A null image shows nothing.
    const Image& image() const { return image_; }
    void setImage(const Image& image);
    bool hasImage() const { return !image_.isNull(); }
    // The image's size in points; zero without an image.
    QSizeF imageSize() const { return image_.isNull() ? QSizeF(0, 0) : image_.size(); }

    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;
    // Draws `image` as such a view of frame `rect` draws it (a null image: nothing).
    static void drawCentred(QPainter& painter, const Image& image, const QRectF& rect);

private:
    Image image_;
};

} // namespace platform
