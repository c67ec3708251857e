// BVMacDateChooser: the month calendar of a due date (08:00 of a day); a click on a day chooses
// it.
#pragma once

#include "detail/BVMacMonthChooser.h"
#include "toolkit/BVMacDateChooserDelegate.h"
#include "toolkit/BVMacWeakDelegate.h"

#include <QDateTime>

class BVMacDateChooser : public BVMacMonthChooser {
    Q_OBJECT

public:
    // The value is the current moment; no delegate.
    explicit BVMacDateChooser(const QRectF& frame = QRectF());

    // Invalid: nothing is selected (the month shown is today's).
    QDateTime dateValue() const { return dateValue_; }
    void setDateValue(const QDateTime& date);
    // 08:00 of the first day drawn.
    QDateTime startDate() const;
    BVMacDateChooserDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(BVMacDateChooserDelegate* delegate) { delegate_ = delegate; }

protected:
    std::optional<EXDateOnly> selectedDay() const override;
    // The value becomes 08:00 of the day.
    void chooseDay(const EXDateOnly& day) override;
    bool clipsToRoundedBounds() const override { return false; }
    // The first character of each day's narrow weekday name.
    QStringList weekdayInitials() const override;

private:
    BVMacWeakDelegate<BVMacDateChooserDelegate> delegate_;
    QDateTime dateValue_;
};
