// The content view of every table row cell: a plain view with the origin at the top left that
// holds the cell's controls.
#pragma once

#include "platform/View.h"

class BVMacCellContentView : public platform::View {
public:
    explicit BVMacCellContentView(const QRectF& frame = QRectF())
        : platform::View(frame)
    {
    }
};
