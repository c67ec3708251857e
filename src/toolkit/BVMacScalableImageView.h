// BVMacScalableImageView: draws one cached nine-slice image stretched to its bounds.
#pragma once

#include "platform/View.h"

#include <memory>

class BVMacScalableImage;

class BVMacScalableImageView : public platform::View {
public:
    explicit BVMacScalableImageView(const QRectF& frame = QRectF());

    // Null (the default) draws nothing.
    const std::shared_ptr<BVMacScalableImage>& scalableImage() const { return scalableImage_; }
    void setScalableImage(std::shared_ptr<BVMacScalableImage> image);

    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

private:
    std::shared_ptr<BVMacScalableImage> scalableImage_;
};
