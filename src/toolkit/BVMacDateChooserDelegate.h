// BVMacDateChooserDelegate and BVMacDateOnlyChooserDelegate: what a month calendar tells its owner
// when a day is clicked. The calendars themselves live with the detail controls.
#pragma once

#include "values/EXDateOnly.h"

#include <QDateTime>

#include <optional>

class BVMacDateChooser;
class BVMacDateOnlyChooser;

class BVMacDateChooserDelegate {
public:
    virtual ~BVMacDateChooserDelegate() = default;
    // A day was clicked: `date` is 08:00 of it. The chooser may be closed from here.
    virtual void didChooseDate(BVMacDateChooser* chooser, const QDateTime& date) = 0;
};

class BVMacDateOnlyChooserDelegate {
public:
    virtual ~BVMacDateOnlyChooserDelegate() = default;
    virtual void didChooseDateOnly(BVMacDateOnlyChooser* chooser,
                                   const std::optional<EXDateOnly>& dateOnly)
        = 0;
};
