/*
 * Paints a plain image in nine slices over the view's bounds through BVMacImage's static drawing;
 * setting another image or any frame size asks for a repaint.
 */
#include "toolkit/BVMacScale9ImageView.h"

#include "platform/ImageIdentity.h"
#include "toolkit/BVMacImage.h"

BVMacScale9ImageView::BVMacScale9ImageView(const QRectF& frame)
    : View(frame)
{
}

void BVMacScale9ImageView::setImage(const platform::Image& image)
{
    if (platform::isSameImage(image_, image))
        return;
    image_ = image;
    setNeedsDisplay();
}

void BVMacScale9ImageView::setFrameSize(const QSizeF& size)
{
    // Every slice but the corners stretches with the size.
    View::setFrameSize(size);
    setNeedsDisplay();
}

void BVMacScale9ImageView::drawRect(QPainter& painter, const QRectF&)
{
    if (!image_.isNull())
        BVMacImage::drawScale9Image(painter, image_, centerRect_,
                                    QRectF(QPointF(0, 0), bounds().size()));
}
