// BVMacDetailToolbarButton: a button of the detail editor's Cancel / OK bar: a plain push button
// with its title, without the context toolbar's skins.
#pragma once

#include "screens/BVMacContextToolbarButton.h"

class BVMacDetailToolbarButton : public BVMacContextToolbarButton {
    Q_OBJECT

public:
    // Type 0: the platform draws the button with its title.
    explicit BVMacDetailToolbarButton(const QRectF& frame = QRectF())
        : BVMacContextToolbarButton(frame, Plain)
    {
    }

    platform::Image customImage() const override { return platform::Image(); }
    platform::Image customSelectedImage() const override { return platform::Image(); }
};
