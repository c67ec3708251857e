// BVMacPopUpButton: a pop-up button that takes keyboard focus when clicked and can be reached
// with Tab.
#pragma once

#include "platform/PopUpButton.h"

class BVMacPopUpButton : public platform::PopUpButton {
    Q_OBJECT

public:
    explicit BVMacPopUpButton(const QRectF& frame = QRectF(), bool pullsDown = false)
        : PopUpButton(frame, pullsDown)
    {
    }

    bool canBecomeKeyView() const override { return !isHiddenOrHasHiddenAncestor(); }
    // A press inside the frame makes the button first responder, then opens the menu.
    void mouseDown(const platform::Event& event) override;
};
