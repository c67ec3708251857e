// The field is its own platform delegate and passes every call on to its owner after its own
// handling, as the entry controls expect.
#include "toolkit/BVMacTextField.h"

#include "platform/Window.h"

BVMacTextField::BVMacTextField(const QRectF& frame)
    : platform::TextField(frame)
{
    TextField::setDelegate(this);
    keyboardFocusNotice_.setSingleShot(true);
    keyboardFocusNotice_.setInterval(0);
    connect(&keyboardFocusNotice_, &QTimer::timeout, this,
            &BVMacTextField::assumingFirstResponderTabNavigation);
}

void BVMacTextField::setDelegate(BVMacTextFieldDelegate* owner)
{
    externalDelegate_ = owner;
}

bool BVMacTextField::becomeFirstResponder()
{
    if (!TextField::becomeFirstResponder())
        return false;
    if (externalDelegate_)
        keyboardFocusNotice_.start();
    return true;
}

void BVMacTextField::assumingFirstResponderTabNavigation()
{
    tellOwnerOfFocus(0);
}

void BVMacTextField::tellOwnerOfFocus(uint64_t modifierFlags)
{
    if (externalDelegate_)
        externalDelegate_->textFieldDidBecomeFirstResponder(this, modifierFlags);
}

void BVMacTextField::mouseDown(const platform::Event& event)
{
    // Focus first, as the window gives it before the click reaches the field.
    platform::Window* w = window();
    if (isEditable() && w && !currentEditor())
        w->makeFirstResponder(this);
    keyboardFocusNotice_.stop();
    tellOwnerOfFocus(event.modifierFlags());
    TextField::mouseDown(event);
}

void BVMacTextField::editorMouseDown(const platform::Event& event)
{
    keyboardFocusNotice_.stop();
    tellOwnerOfFocus(event.modifierFlags());
}

void BVMacTextField::textDidEndEditing()
{
    if (!ignoreTextDidEndEditing_ && sendActionOnEndEditing_) {
        const QString now = stringValue();
        if (previousStringValue_.isNull() || now != previousStringValue_) {
            previousStringValue_ = now.isNull() ? QLatin1String("") : now;
            sendAction();
        }
    }
    TextField::textDidEndEditing();
}

void BVMacTextField::controlTextDidBeginEditing(platform::TextField*)
{
    if (externalDelegate_)
        externalDelegate_->controlTextDidBeginEditing(this);
}

void BVMacTextField::controlTextDidChange(platform::TextField*)
{
    if (externalDelegate_)
        externalDelegate_->controlTextDidChange(this);
}

void BVMacTextField::controlTextDidEndEditing(platform::TextField*)
{
    if (externalDelegate_)
        externalDelegate_->controlTextDidEndEditing(this);
}

bool BVMacTextField::doCommandBySelector(platform::TextField*, const QString& command)
{
    if (allowEnterForNewLine_ && command == QLatin1String("insertNewline:")) {
        insertNewlineIgnoringFieldEditor();
        return true;
    }
    return externalDelegate_ && externalDelegate_->doCommandBySelector(this, command);
}
