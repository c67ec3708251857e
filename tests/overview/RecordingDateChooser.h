// A date chooser that records where it was opened and lets a test pick a day or close it.
#pragma once

#include "overview/BVDateChooserPopover.h"

#include <QStringList>

class RecordingDateChooser : public BVDateChooserPopover {
public:
    // Installs the factory; every chooser made afterwards reports to `last`.
    static void install()
    {
        BVDateChooserPopover::setFactory([] {
            auto chooser = std::make_unique<RecordingDateChooser>();
            last() = chooser.get();
            return chooser;
        });
    }
    static RecordingDateChooser*& last()
    {
        static RecordingDateChooser* made = nullptr;
        return made;
    }
    ~RecordingDateChooser() override
    {
        if (last() == this)
            last() = nullptr;
    }

    QDateTime dateValue() const override { return value; }
    void setDateValue(const QDateTime& date) override { value = date; }
    void showDateChooserPopoverRelativeToRect(const QRectF& rect, QObject* view) override
    {
        shown = true;
        calls.append(QStringLiteral("show %1,%2 %3x%4 %5")
                         .arg(rect.x())
                         .arg(rect.y())
                         .arg(rect.width())
                         .arg(rect.height())
                         .arg(view ? QStringLiteral("view") : QStringLiteral("null")));
    }
    void hideDateChooserPopover() override
    {
        if (!shown)
            return;
        shown = false;
        if (delegate_)
            delegate_->dateChooserControllerDidClose(this);
    }
    BVMacDateChooserControllerDelegate* delegate() const override { return delegate_; }
    void setDelegate(BVMacDateChooserControllerDelegate* delegate) override
    {
        delegate_ = delegate;
    }

    // What the user does in the open calendar: a click on a day, which closes it too.
    void pick(const QDateTime& day)
    {
        value = day;
        if (delegate_)
            delegate_->dateChooserControllerDidChooseDate(this);
        hideDateChooserPopover();
    }

    QDateTime value;
    bool shown = false;
    QStringList calls;

private:
    BVMacDateChooserControllerDelegate* delegate_ = nullptr;
};
