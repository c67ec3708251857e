// BVCustomRepeatPopover: the custom-repeat editor as the task form uses it: given a rule, shown
// at a field, and answering its delegate when the user accepts or cancels. The detail editors
// install the factory that makes the real one; without a factory no editor is made.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QRectF>

#include <functional>
#include <memory>

class BVCustomRepeatPopover;

// Told when the user accepts the rule shown or cancels the popover.
class BVMacCustomRepeatControllerDelegate {
public:
    virtual ~BVMacCustomRepeatControllerDelegate() = default;
    virtual void customRepeatControllerDidChooseRepeat(BVCustomRepeatPopover& popover) = 0;
    virtual void customRepeatControllerDidCancelRepeat(BVCustomRepeatPopover& popover) = 0;
};

class BVCustomRepeatPopover {
public:
    virtual ~BVCustomRepeatPopover() = default;

    virtual int64_t repeatFrequency() const = 0;
    virtual void setRepeatFrequency(int64_t frequency) = 0;
    virtual int64_t repeatInterval() const = 0;
    virtual void setRepeatInterval(int64_t interval) = 0;
    virtual int64_t repeatOccurrences() const = 0;
    virtual void setRepeatOccurrences(int64_t occurrences) = 0;
    // Shows the editor at `rect` of `view` (null: no anchor) for the rule starting on `date`.
    virtual void showCustomRepeatPopoverRelativeToRect(QRectF rect, QObject* view,
                                                       const QDateTime& date) = 0;

    // The delegate is not owned; it clears itself before it goes.
    BVMacCustomRepeatControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(BVMacCustomRepeatControllerDelegate* delegate) { delegate_ = delegate; }

    using Factory = std::function<std::unique_ptr<BVCustomRepeatPopover>()>;
    // Installs the maker of editors (an empty one removes it).
    static void setFactory(Factory factory);
    // A new editor; null when no factory is installed.
    static std::unique_ptr<BVCustomRepeatPopover> create();

private:
    BVMacCustomRepeatControllerDelegate* delegate_ = nullptr;
};
