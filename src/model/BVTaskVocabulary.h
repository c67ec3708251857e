// BVTaskVocabulary: the task's status and repeat vocabulary: the choice lists that offer statuses
// and repeat settings, the status icon tables, the one-click status cycle, and the short texts of
// a status, a repeat setting, a due date and a reminder.
#pragma once

#include "values/BVImage.h"
#include "values/EXChoiceList.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>

// Class operations only (BVTask forwards its own class operations here). Choice lists and icon
// tables are built once, on first use, and must not be changed by callers. The icon tables are
// looked up in the shared BVImageManager installed at that moment; without one they stay empty.
// Main thread only.
class BVTaskVocabulary {
public:
    BVTaskVocabulary() = delete;

    // Items in status order -1 .. 6 (position = status + 1): localised title, icon index =
    // position, value = the status code. The checklist-item status 9 has no item.
    static std::shared_ptr<EXChoiceList> statusChoiceSet();
    // 8 entries indexed by status + 1; empty when no image registry was installed at first use.
    static const BVImageMap& statusIconMap();
    static const BVImageMap& smallStatusIconMap();
    // Items 0 .. 8 by repeat code (8 a custom rule): localised title, value = the code, no icon.
    static std::shared_ptr<EXChoiceList> repeatChoiceSet();

    // The status a click on the status icon moves to: 2 -> 3 -> 4 -> 2, Scratchboard (-1) -> 4,
    // Inbox, Someday, Cancelled and Trash -> 2; any other code (9) unchanged.
    static int64_t nextForStatus(int64_t status);
    // The status's title; a null string for a code without an item (9 among them).
    static QString stringFromStatus(int64_t status);
    // The repeat code's title; a null string for a code outside 0..8.
    static QString stringFromRepeat(int64_t repeat);
    // "Tuesday, Mar 3, 2015": the full weekday name, ", " and the date in the locale's medium
    // style, in the process's time zone; a null string for no date.
    static QString stringFromDue(const QDateTime& due);
    // The time of day in the locale's short style ("3:04 PM"); a null string for no date.
    static QString stringFromReminder(const QDateTime& reminder);
};
