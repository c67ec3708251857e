// BVMacImageView: a plain image view whose image cannot be dragged out.
#pragma once

#include "platform/ImageView.h"

class BVMacImageView : public platform::ImageView {
    Q_OBJECT

public:
    explicit BVMacImageView(const QRectF& frame = QRectF())
        : ImageView(frame)
    {
    }

    // Swallowed, so that no drag starts from the image.
    void mouseDragged(const platform::Event&) override {}
};
