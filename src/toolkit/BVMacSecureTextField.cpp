// The field is its own platform delegate and passes every call on to its owner, as the text
// field does; it has no links, activation mode or line breaks.
#include "toolkit/BVMacSecureTextField.h"

#include "core/Log.h"

BVMacSecureTextField::BVMacSecureTextField(const QRectF& frame)
    : platform::TextField(frame)
{
    // Named through the base because setDelegate() in this class stores the owner instead; the
    // field itself has to receive the platform's calls to pass them on.
    TextField::setDelegate(this);
    setEchosBullets(true);
}

bool BVMacSecureTextField::becomeFirstResponder()
{
    // A refused focus is not reported to the owner.
    if (!TextField::becomeFirstResponder())
        return false;
    if (externalDelegate_)
        externalDelegate_->textFieldDidBecomeFirstResponder(this, 0);
    return true;
}

void BVMacSecureTextField::textDidEndEditing()
{
    platform::log(QStringLiteral("[BVMacTextField textDidEndEditing:]"));
    if (sendActionOnEndEditing_) {
        const QString now = stringValue();
        // The null test comes first because a null string compares equal to an empty one: without
        // it a first edit that ends empty would go unreported.
        if (previousStringValue_.isNull() || now != previousStringValue_) {
            // Stored before the action goes out, so that an edit ended again from within the
            // action does not report the same text twice. It is stored as non-null, since null
            // means nothing was reported yet.
            previousStringValue_ = now.isNull() ? QLatin1String("") : now;
            sendAction();
        }
    }
    TextField::textDidEndEditing();
}

void BVMacSecureTextField::controlTextDidBeginEditing(platform::TextField*)
{
    if (externalDelegate_)
        externalDelegate_->controlTextDidBeginEditing(this);
}

void BVMacSecureTextField::controlTextDidChange(platform::TextField*)
{
    if (externalDelegate_)
        externalDelegate_->controlTextDidChange(this);
}

void BVMacSecureTextField::controlTextDidEndEditing(platform::TextField*)
{
    if (externalDelegate_)
        externalDelegate_->controlTextDidEndEditing(this);
}

bool BVMacSecureTextField::doCommandBySelector(platform::TextField*, const QString& command)
{
    return externalDelegate_ && externalDelegate_->doCommandBySelector(this, command);
}
