// What the owner of a BVMacTextField (or of the secure field) hears besides the platform
// text-field calls: the focus the field takes, and the drags a field may start and end.
#pragma once

#include "platform/Event.h"
#include "platform/TextField.h"

#include <cstdint>

class BVMacTextField;

// Every call is optional (the bodies do nothing). Held weakly: the owner clears it.
class BVMacTextFieldDelegate : public platform::TextFieldDelegate {
public:
    // The field took focus: on a click, with the click's modifier flags; by the keyboard, with 0,
    // after the current event (the secure field tells 0 at once, whatever gave it the focus).
    virtual void textFieldDidBecomeFirstResponder(platform::TextField*, uint64_t) {}
    // A field that starts a row drag (the entry fields send neither).
    virtual void startDraggingOperationWithEvent(BVMacTextField*, const platform::Event&) {}
    virtual void endDraggingOperationFromTextField(BVMacTextField*) {}
};
