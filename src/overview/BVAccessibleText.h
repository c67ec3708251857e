// BVAccessibleText: what a screen reader says for a task row and a sidebar tool, the way a person
// would read them aloud: "Buy milk, due tomorrow, high priority, flagged, not done" and
// "Inbox, 3 tasks". The words come from the English text table.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

class BVTask;
class BVTasksOverviewModel;
class EXCalendar;

class BVAccessibleText {
public:
    BVAccessibleText() = delete;

    // The task's name, its due day (today, tomorrow and yesterday by name, other days as a date
    // of the calendar's locale; nothing without a due date), its priority, "flagged" when it is,
    // and whether it is done (or cancelled). Days count in `calendar`, today being the one of
    // EXCalendar::now().
    static QString taskRow(const BVTask& task, const EXCalendar& calendar);

    // The tool's label, and its count when there is one (1 or more).
    static QString toolRow(const QString& label, int64_t count);
    // A group of tasks (a board's column) and how many it holds, none included: "Today, no
    // tasks".
    static QString group(const QString& label, int64_t count);
    // A calendar's day: the date in full in the calendar's locale, and its tasks: "Sunday,
    // 13 December 2026, 2 tasks".
    static QString day(const QDateTime& date, int64_t count);
    // The tasks of a model's section, without the row of a task being typed in.
    static int64_t taskCount(const BVTasksOverviewModel& model, int64_t section);
};
