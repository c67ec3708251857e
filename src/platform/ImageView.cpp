// The image is drawn unscaled; a view smaller than the image clips it.
#include "platform/ImageView.h"

#include "platform/ImageIdentity.h"

#include <QPainter>

namespace platform {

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
    if (image_.isNull())
        return;
    const QRectF all = bounds();
    const QSizeF size = imageSize();
    const QPointF origin(all.x() + (all.width() - size.width()) / 2,
                         all.y() + (all.height() - size.height()) / 2);
    painter.save();
    painter.setClipRect(all, Qt::IntersectClip);
    image_.drawInRect(painter, QRectF(origin, size));
    painter.restore();
}

} // namespace platform
