// BVMacButton: a push button that takes keyboard focus away from whatever is being edited when
// it is clicked, so that the edit ends before the button acts.
#pragma once

#include "platform/Button.h"

class BVMacButton : public platform::Button {
    Q_OBJECT

public:
    using Button::Button;

    // A press inside the frame makes the window's first responder none (ending an edit), then
    // the button tracks the click as usual; a press outside only the latter.
    void mouseDown(const platform::Event& event) override;
};
