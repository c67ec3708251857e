// The image is drawn unscaled; a view smaller than the image clips it.
#include "platform/ImageView.h"

#include "platform/ImageIdentity.h"

#include <QPainter>

namespace platform {

// Keeps one image and paints it centred in the bounds; the painting itself is a static function,
// so code without a view can draw the same way.
ImageView::ImageView(const QRectF& frame)
    : View(frame)
{
}

void ImageView::setImage(const Image& image)
{
    if (isSameImage(image_, image))
        return;
    image_ = image;
    setNeedsDisplay();
}

void ImageView::drawRect(QPainter& painter, const QRectF&)
{
    drawCentred(painter, image_, bounds());
}

void ImageView::drawCentred(QPainter& painter, const Image& image, const QRectF& rect)
{
    if (image.isNull())
        return;
    const QSizeF size = image.size();
    // Half the spare room goes before the image: 20 points in a width of 50 start at 15, but in a
    // width of 10 at -5, where the clip trims both sides.
    const QPointF origin(rect.x() + (rect.width() - size.width()) / 2,
                         rect.y() + (rect.height() - size.height()) / 2);
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    image.drawInRect(painter, QRectF(origin, size));
    painter.restore();
}

} // namespace platform
