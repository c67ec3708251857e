/*
 * Holds a shared nine-slice image and has it draw itself over the view's whole bounds, whatever
 * part is dirty; only setting another image pointer asks for a repaint.
 */
#include "toolkit/BVMacScalableImageView.h"

#include "toolkit/BVMacScalableImage.h"

BVMacScalableImageView::BVMacScalableImageView(const QRectF& frame)
    : View(frame)
{
}

void BVMacScalableImageView::setScalableImage(std::shared_ptr<BVMacScalableImage> image)
{
    if (scalableImage_ == image)
        return;
    scalableImage_ = std::move(image);
    setNeedsDisplay();
}

void BVMacScalableImageView::drawRect(QPainter& painter, const QRectF& dirtyRect)
{
    View::drawRect(painter, dirtyRect);
    if (scalableImage_)
        scalableImage_->drawInRect(painter, bounds(), QPainter::CompositionMode_SourceOver, 1.0);
}
