// Layout participation only; scrolling is the platform scroll view's.
#include "toolkit/BVMacScrollView.h"

BVMacScrollView::BVMacScrollView(const QRectF& frame)
    : platform::ScrollView(frame)
{
    setAutoresizesSubviews(true);
}

QSizeF BVMacScrollView::preferredSize() const
{
    return QSizeF(0, 0);
}

int32_t BVMacScrollView::flexible() const
{
    return FlexibleBoth;
}
