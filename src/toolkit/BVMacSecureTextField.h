// BVMacSecureTextField: the password field of the detail form. Its text shows as bullets and is
// never logged; like BVMacTextField it reports a change only when an edit ends with a text other
// than the one it reported last.
#pragma once

#include "platform/TextField.h"
#include "toolkit/BVMacTextFieldDelegate.h"

class BVMacSecureTextField : public platform::TextField, private platform::TextFieldDelegate {
    Q_OBJECT

public:
    // An empty text, never reported; reporting on the end of editing on; bullets for the text.
    explicit BVMacSecureTextField(const QRectF& frame = QRectF());

    // The owner: it gets the focus notice and the platform text-field calls, passed on after
    // the field's own handling. Weak; the owner clears it.
    BVMacTextFieldDelegate* externalDelegate() const { return externalDelegate_; }
    void setDelegate(BVMacTextFieldDelegate* owner) { externalDelegate_ = owner; }

    // When on, an edit that ends with a text other than the last reported one sends the action.
    bool sendActionOnEndEditing() const { return sendActionOnEndEditing_; }
    void setSendActionOnEndEditing(bool flag) { sendActionOnEndEditing_ = flag; }

    // Starts the edit and tells the owner of the focus at once, with no modifiers.
    bool becomeFirstResponder() override;

protected:
    // Logs that an edit ended (never the text), then reports a changed text.
    void textDidEndEditing() override;

private:
    void controlTextDidBeginEditing(platform::TextField* field) override;
    void controlTextDidChange(platform::TextField* field) override;
    void controlTextDidEndEditing(platform::TextField* field) override;
    bool doCommandBySelector(platform::TextField* field, const QString& command) override;

    BVMacTextFieldDelegate* externalDelegate_ = nullptr;
    // The text at the last report; null before the first, so the first end always reports.
    QString previousStringValue_;
    bool sendActionOnEndEditing_ = true;
};
