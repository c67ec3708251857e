// BVMacDateOnlyChooser: the month calendar of a day without time; a click on a day chooses it.
#pragma once

#include "detail/BVMacMonthChooser.h"
#include "toolkit/BVMacDateChooserDelegate.h"
#include "toolkit/BVMacWeakDelegate.h"

class BVMacDateOnlyChooser : public BVMacMonthChooser {
    Q_OBJECT

public:
    // The value is today; no delegate.
    explicit BVMacDateOnlyChooser(const QRectF& frame = QRectF());

    // None: nothing is selected (the month shown is today's).
    std::optional<EXDateOnly> dateOnlyValue() const { return dateOnlyValue_; }
    void setDateOnlyValue(const std::optional<EXDateOnly>& dateOnly);
    // Weak; told of every chosen day.
    BVMacDateOnlyChooserDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(BVMacDateOnlyChooserDelegate* delegate) { delegate_ = delegate; }

protected:
    std::optional<EXDateOnly> selectedDay() const override { return dateOnlyValue_; }
    void chooseDay(const EXDateOnly& day) override;
    bool clipsToRoundedBounds() const override { return true; }
    QStringList weekdayInitials() const override;

private:
    BVMacWeakDelegate<BVMacDateOnlyChooserDelegate> delegate_;
    std::optional<EXDateOnly> dateOnlyValue_;
};
