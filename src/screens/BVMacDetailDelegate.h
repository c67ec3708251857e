// BVMacDetailDelegate: what the detail editor asks of the window that hosts it (a sheet or a
// floating panel): to close it, whether to show the Cancel / OK bar, to focus a view, and
// whether the host shows the form's title itself.
#pragma once

#include <QString>

class BVMacDetail;

namespace platform {
class View;
}

class BVMacDetailDelegate {
public:
    virtual ~BVMacDetailDelegate() = default;

    // Ends the form.
    virtual void closeDetail(BVMacDetail* detail) = 0;
    virtual bool wantsButtonBar() const = 0;
    // The host window's own focus operation; true when the view took the keyboard.
    virtual bool makeFirstResponder(platform::View* view) = 0;
    // A host that shows the form's title itself shows it and answers true; the detail then
    // hides its own title bar. The default answers false.
    virtual bool setTitle(BVMacDetail*, const QString&) { return false; }
};
