// The icon and the field share the height; the gap between them is 2 points.
#include "toolkit/BVMacIconDateOnlyField.h"

#include <cmath>

namespace {
constexpr double Gap = 2;
}

BVMacIconDateOnlyField::BVMacIconDateOnlyField(const QRectF& frame)
    : platform::View(frame)
    , iconView_(new BVMacImageView())
    , dateOnlyField_(new platform::TextField())
{
    addSubview(iconView_);
    addSubview(dateOnlyField_);
    layOut();
}

void BVMacIconDateOnlyField::setFrameSize(const QSizeF& size)
{
    View::setFrameSize(size);
    layOut();
}

void BVMacIconDateOnlyField::layOut()
{
    const QSizeF icon = iconView_->imageSize();
    const double height = frame().height();
    const double iconWidth = icon.isEmpty() ? 0 : icon.width();
    iconView_->setFrame(QRectF(0, std::ceil((height - icon.height()) / 2), iconWidth,
                               icon.height()));
    const double left = iconWidth > 0 ? iconWidth + Gap : 0;
    dateOnlyField_->setFrame(QRectF(left, 0, std::max(0.0, frame().width() - left), height));
}
