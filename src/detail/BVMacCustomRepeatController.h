// BVMacCustomRepeatController: shows the custom repeat editor in a popover below a rectangle of
// a view and keeps the rule it edits: frequency, interval and occurrences. The owner sets them
// before showing and reads them when its delegate hears of a choice.
#pragma once

#include "detail/BVMacCustomRepeatView.h"
#include "overview/BVCustomRepeatPopover.h"
#include "platform/PopoverWindow.h"

#include <QObject>
#include <QPointer>

class BVMacCustomRepeatController : public QObject,
                                    public BVCustomRepeatPopover,
                                    public BVMacCustomRepeatViewDelegate {
    Q_OBJECT

public:
    // Frequency 0, interval 1, occurrences 0, no popover or delegate.
    BVMacCustomRepeatController();
    // An open popover closes without telling the delegate.
    ~BVMacCustomRepeatController() override;

    // Makes this class the maker of the editors the task forms ask for.
    static void installAsFactory();

    int64_t repeatFrequency() const override { return repeatFrequency_; }
    void setRepeatFrequency(int64_t frequency) override { repeatFrequency_ = frequency; }
    int64_t repeatInterval() const override { return repeatInterval_; }
    void setRepeatInterval(int64_t interval) override { repeatInterval_ = interval; }
    int64_t repeatOccurrences() const override { return repeatOccurrences_; }
    void setRepeatOccurrences(int64_t occurrences) override { repeatOccurrences_ = occurrences; }

    // Opens a new 240 × 240 editor on this controller's rule with `date`'s defaults, below
    // `rect` of `view` (a platform::View; anything else, or null, takes `rect` as a screen
    // rectangle); nothing when one is open. It closes only by OK or Cancel (Return, Escape).
    void showCustomRepeatPopoverRelativeToRect(QRectF rect, QObject* view,
                                               const QDateTime& date) override;
    // Closes and drops an open popover; the delegate hears nothing.
    void hideCustomRepeatPopover();
    // The open popover and its editor; null when none.
    platform::PopoverWindow* popover() const { return popover_; }
    BVMacCustomRepeatView* repeatView() const { return view_; }

    // OK: the editor's values become this controller's, the popover closes, the delegate hears.
    void customRepeatViewDidChooseRepeat(BVMacCustomRepeatView* view) override;
    // Cancel: the popover closes, the delegate hears; the values stay.
    void customRepeatViewDidCancelRepeat(BVMacCustomRepeatView* view) override;
    // However the popover closed: it is dropped.
    void popoverDidClose();

private:
    QPointer<platform::PopoverWindow> popover_;
    QPointer<BVMacCustomRepeatView> view_;
    int64_t repeatFrequency_ = 0;
    int64_t repeatInterval_ = 1;
    int64_t repeatOccurrences_ = 0;
};
