// BVDateChooserPopover: the month calendar a tool opens next to a row to pick a day (08:00 of
// it), and the delegate told of the pick and of the closing. The detail editors install the
// factory that makes the real one; without a factory no chooser is made.
#pragma once

#include <QDateTime>
#include <QRectF>

#include <functional>
#include <memory>

class BVDateChooserPopover;
class QObject;

// The delegate reads the chosen day from the chooser's dateValue().
class BVMacDateChooserControllerDelegate {
public:
    virtual ~BVMacDateChooserControllerDelegate() = default;
    virtual void dateChooserControllerDidChooseDate(BVDateChooserPopover* controller) = 0;
    // After every closing: after a pick, a click outside, hideDateChooserPopover(), or a show
    // that had no view in a window to show under.
    virtual void dateChooserControllerDidClose(BVDateChooserPopover* controller) = 0;
};

class BVDateChooserPopover {
public:
    virtual ~BVDateChooserPopover() = default;

    // Invalid: none (the calendar shows the current month).
    virtual QDateTime dateValue() const = 0;
    virtual void setDateValue(const QDateTime& value) = 0;
    // Shows the calendar next to `rect` of `view` (a view of the screens), unless one is open.
    virtual void showDateChooserPopoverRelativeToRect(const QRectF& rect, QObject* view) = 0;
    virtual void hideDateChooserPopover() = 0;
    // Weak; the delegate clears itself before it goes.
    virtual BVMacDateChooserControllerDelegate* delegate() const = 0;
    virtual void setDelegate(BVMacDateChooserControllerDelegate* delegate) = 0;

    using Factory = std::function<std::unique_ptr<BVDateChooserPopover>()>;
    // Installs the maker of choosers (an empty one removes it).
    static void setFactory(Factory factory);
    // A new chooser; null when no factory is installed.
    static std::unique_ptr<BVDateChooserPopover> create();
};
