// BVMacDateOnlyFieldDelegate: what a date-only field tells its text delegate, when that delegate
// also implements this interface, about gaining and losing the keyboard.
#pragma once

class BVMacDateOnlyField;

class BVMacDateOnlyFieldDelegate {
public:
    virtual ~BVMacDateOnlyFieldDelegate() = default;
    virtual void dateOnlyFieldDidGetFocus(BVMacDateOnlyField*) {}
    virtual void dateOnlyFieldDidLooseFocus(BVMacDateOnlyField*) {}
};
