// The image is drawn unscaled; a view smaller than the image clips it.
#include "platform/ImageView.h"

#include <QPainter>

namespace platform {

ImageView::ImageView(const QRectF& frame)
    : View(frame)
{
}

void ImageView::setImage(const QImage& image)
{
    image_ = image;
    setNeedsDisplay();
}

QSizeF ImageView::imageSize() const
{
    if (image_.isNull())
        return QSizeF(0, 0);
    return image_.deviceIndependentSize();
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
    painter.drawImage(QRectF(origin, size), image_);
    painter.restore();
}

} // namespace platform
