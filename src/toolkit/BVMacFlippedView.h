// A plain view whose only purpose is a coordinate system with the origin at the top left, as
// every view of this toolkit has; it groups other views.
#pragma once

#include "platform/View.h"

class BVMacFlippedView : public platform::View {
public:
    explicit BVMacFlippedView(const QRectF& frame = QRectF())
        : platform::View(frame)
    {
    }
};
