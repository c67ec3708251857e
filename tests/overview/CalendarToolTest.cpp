// The Calendar tool: months as grids of whole weeks in two locales, the tasks of each day, the
// steps between months, today's section, and drags of tasks onto other days.
#include "TaskListFixture.h"

#include "overview/BVCalendarOverviewController.h"
#include "overview/BVCalendarTasksOverviewModel.h"

#include "values/EXCalendar.h"
#include "values/EXChoiceList.h"
#include "values/EXDateFactory.h"

#include "PinnedNow.h"
#include "SqlTrace.h"
#include "ZoneAndLocale.h"

#include <QTimeZone>

namespace {

// Runs the calendar controller against a recording view and stored tasks, and checks what its
// model places on which day. A test stores its tasks, then calls showMonth, which builds the
// controller, sets the month and lets it appear. From then on the tests speak in sections, where
// section 0 is the first day of the grid and each further section is one day later. sectionOf
// turns a task into its section, and drag moves tasks between sections through the same begin,
// move and commit calls that make up one drag.
class CalendarToolTest : public TaskListTest {
public:
    void TearDown() override
    {
        // The fixture's members are destroyed only after TearDown, so without this the member
        // would keep the controller alive while the base class tears down.
        calendarTool.reset();
        TaskListTest::TearDown();
    }

    // 08:00 of the day in the current zone.
    static QDateTime on(int year, int month, int day, int hour = 8, int minute = 0)
    {
        // The calendar is asked at the time of the call. A test that sets a ZoneAndLocale must
        // therefore create it before it calls this, or 08:00 would mean another instant.
        EXDateComponents components;
        components.year = year;
        components.month = month;
        components.day = day;
        components.hour = hour;
        components.minute = minute;
        components.second = 0;
        return EXCalendar::currentCalendar().dateFromComponents(components);
    }
    // Formats in the same current calendar that on() builds with, so the two match: on(2026, 3,
    // 20) reads back as "2026-03-20 08:00".
    static QString dayText(const QDateTime& date)
    {
        return EXCalendar::currentCalendar().stringFromDate(date, QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    // Needs an earlier showMonth: until then calendarTool is empty, and it is dereferenced here
    // without a test.
    BVCalendarTasksOverviewModel& calendar()
    {
        return *calendarTool->calendarTasksModel();
    }
    // The tool showing the month.
    void showMonth(int year, int month)
    {
        // Each call makes a new controller, so showing the same month a second time loads its
        // tasks anew; the test with the renamed task depends on that.
        calendarTool = std::make_shared<BVCalendarOverviewController>();
        view.setController(calendarTool);
        calendarTool->overviewDidLoad();
        // The month is set before overviewWillAppear, so the tool appears with the wanted month
        // and not with the one it would start on.
        calendar().setYearAndMonth(year, month);
        calendarTool->overviewWillAppear();
    }
    // Gives -1 for a task that has no place in the grid. targetSectionForTask answers with the
    // same value, so one expected number serves for both.
    int64_t sectionOf(const std::shared_ptr<BVTask>& task)
    {
        const auto path = calendar().indexPathForObjectWithId(task->oid());
        return path ? path->section() : -1;
    }
    // Plays one whole drag with a move for each pair of task and proposed place. The proposal goes
    // through the tool's target method first, and the move gets the path which that returns. There
    // is a single commit for all the moves.
    void drag(const QList<std::pair<std::shared_ptr<BVTask>, BVIndexPath>>& moves)
    {
        calendarTool->overviewBeginMovingRows();
        for (const auto& [task, proposed] : moves) {
            // Looked up right before its own move, because an earlier move of the same drag may
            // have shifted the rows. The task must be in the grid, as the optional path is
            // dereferenced.
            const BVIndexPath from = *calendar().indexPathForObjectWithId(task->oid());
            calendarTool->overviewMoveRowAtIndexPath(
                from,
                calendarTool->overviewTargetIndexPathForMoveFromRowAtIndexPath(from, proposed));
        }
        calendarTool->overviewCommitMovingRows();
    }

    std::shared_ptr<BVCalendarOverviewController> calendarTool;
};

// The number of weeks is the offset plus the days of the month, divided by 7 and rounded up.
// August 2026 begins on a Saturday: with Sunday first the offset is 6, 6 + 31 = 37 days need 6
// weeks, and the grid starts six days before the 1st, on 26 July. February 2027 begins on a
// Monday, so in Germany its 28 days fill exactly 4 weeks.
TEST_F(CalendarToolTest, AMonthIsAGridOfWholeWeeksFromTheLocalesFirstWeekday)
{
    const struct {
        const char* locale;
        int year, month;
        int64_t weeks, offset;
        const char* start;
        const char* title;
    } cases[] = {
        // Sunday first: February 2026 begins on a Sunday and has 28 days.
        {"en_US", 2026, 2, 4, 0, "2026-02-01 08:00", "February 2026"},
        {"en_US", 2026, 3, 5, 0, "2026-03-01 08:00", "March 2026"},
        // 31 days from a Saturday.
        {"en_US", 2026, 8, 6, 6, "2026-07-26 08:00", "August 2026"},
        // Monday first.
        {"de_DE", 2027, 2, 4, 0, "2027-02-01 08:00", "Februar 2027"},
        {"de_DE", 2026, 2, 5, 6, "2026-01-26 08:00", "Februar 2026"},
        // 31 days from a Sunday, with the change to summer time on the 29th.
        {"de_DE", 2026, 3, 6, 6, "2026-02-23 08:00", "März 2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        SCOPED_TRACE(c.title);
        // Must exist before showMonth, because the locale decides both the first weekday and the
        // language of the month's name.
        ZoneAndLocale zone("Europe/Berlin", c.locale);
        showMonth(c.year, c.month);
        EXPECT_EQ(calendar().weekCount(), c.weeks);
        // The offset is the number of days shown before the 1st, so it is also the section of the
        // 1st, as used below.
        EXPECT_EQ(calendar().firstDayOfMonthOffset(), c.offset);
        EXPECT_EQ(dayText(calendar().startDate()), c.start);
        EXPECT_EQ(calendar().countSections(), c.weeks * 7);
        EXPECT_EQ(calendar().title(), QString::fromUtf8(c.title));
        // Section k is the start plus k days, titled with its day of the month.
        EXPECT_EQ(calendar().taskListForSection(c.offset)->title(), "1");
        EXPECT_EQ(dayText(calendar().defaultDueForIndexPath({c.offset, 0})),
                  dayText(on(c.year, c.month, 1)));
        // The expected day is reached by adding calendar days, not steps of 24 hours. In the
        // German grid of March 2026, section 41 is 5 April, beyond the clock change, and its
        // default due must still read 08:00.
        const int64_t last = c.weeks * 7 - 1;
        EXPECT_EQ(dayText(calendar().defaultDueForIndexPath({last, 0})),
                  dayText(EXDateFactory::dateByAddingDays(EXCalendar::currentCalendar(), last,
                                                          calendar().startDate())));
        // The view is shared by all the cases. takeCalls also empties its record, so the count of
        // one stands for this month alone.
        EXPECT_EQ(view.takeCalls().filter("setOverviewTitleBarStartDate").size(), 1);
        EXPECT_EQ(calendarTool->heightForHeaderInOverviewSection(0), 30);
    }
}

// One step back from January 2027 changes the year as well. Two steps forward then pass January
// and end in February.
TEST_F(CalendarToolTest, StepsCrossTheYearEndBothWays)
{
    showMonth(2027, 1);
    calendarTool->calendarOverviewDidSelectPreviousButton();
    EXPECT_EQ(calendar().year(), 2026);
    EXPECT_EQ(calendar().month(), 12);
    EXPECT_EQ(calendar().title(), "December 2026");
    calendarTool->calendarOverviewDidSelectNextButton();
    calendarTool->calendarOverviewDidSelectNextButton();
    EXPECT_EQ(calendar().title(), "February 2027");
    // The space at the end of the filter keeps out the setOverviewTitleBarStartDate calls, which
    // begin with the same word. Several steps have set a title by now, so only the last one is
    // compared.
    EXPECT_EQ(view.takeCalls().filter("setOverviewTitle ").last(),
              "setOverviewTitle February 2027");

    // Pinned only here, because the steps above count from the month shown, while the Today button
    // takes its month from the clock.
    PinnedNow now(QDateTime(QDate(2026, 3, 18), QTime(11, 0), Qt::UTC));
    calendarTool->calendarOverviewDidSelectTodayButton();
    EXPECT_EQ(calendar().title(), "March 2026");
}

// The expected section is the number of calendar days since 23 February, so 1 March is 6 and 5
// April is 41, the last of 6 * 7 = 42. The day of the change has only 23 hours: at 00:00 on 30
// March one hour is missing from 35 full days, and dividing the elapsed hours by 24 would give 34
// instead of 35.
TEST_F(CalendarToolTest, EachTaskSitsOnItsDayAndOutsideTheGridNowhere)
{
    // Has to come before the table, whose due dates are built by on() in the zone set here.
    ZoneAndLocale zone("Europe/Berlin", "de_DE");
    // March 2026 in Germany: 23 February to 5 April, the clocks go forward on the 29th.
    const struct {
        const char* name;
        QDateTime due;
        int64_t section;
    } cases[] = {
        {"before the grid", on(2026, 2, 22, 23, 59), -1},
        {"first grid day", on(2026, 2, 23, 0, 0), 0},
        {"February", on(2026, 2, 27), 4},
        {"first", on(2026, 3, 1), 6},
        {"before the change", on(2026, 3, 28, 23, 30), 33},
        {"change day, early", on(2026, 3, 29, 3, 0), 34},
        {"change day", on(2026, 3, 29), 34},
        {"change day, late", on(2026, 3, 29, 23, 59), 34},
        {"after the change", on(2026, 3, 30, 0, 0), 35},
        {"last of March", on(2026, 3, 31, 20, 0), 36},
        {"April", on(2026, 4, 5, 23, 0), 41},
        {"after the grid", on(2026, 4, 6, 0, 0), -1},
        {"much later", on(2026, 6, 1), -1},
    };
    std::vector<std::shared_ptr<BVTask>> added;
    for (const auto& c : cases)
        added.push_back(addTask(QString::fromLatin1(c.name), 2, 0, c.due));
    // Due in the middle of the grid, so it is the status alone that keeps this task out.
    auto completed = addTask("completed", 4, 0, on(2026, 3, 10));
    auto undated = addTask("undated", 2);
    // Shown only once the tasks are stored, so that loading the month finds them.
    showMonth(2026, 3);
    for (size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(sectionOf(added[i]), cases[i].section) << cases[i].name;
        // A changed task goes to the same day.
        EXPECT_EQ(calendar().targetSectionForTask(*added[i]), cases[i].section) << cases[i].name;
    }
    EXPECT_EQ(sectionOf(completed), -1);
    EXPECT_EQ(calendar().targetSectionForTask(*completed), -1);
    EXPECT_EQ(calendar().targetSectionForTask(*undated), -1);
    // Section 35 is the first day after the clock change, and the default due is still 08:00 by
    // the local clock.
    EXPECT_EQ(dayText(calendar().defaultDueForIndexPath({35, 0})), "2026-03-30 08:00");
}

TEST_F(CalendarToolTest, TheDayRowsShowTheTasksTheMonthLoadedAndNoneOlderThanAChange)
{
    // The month loads its tasks to find their days; its day rows take those tasks rather than
    // load them again, once, and after a change they show the task as it now is.
    ZoneAndLocale zone("Europe/Berlin", "de_DE");
    std::vector<std::shared_ptr<BVTask>> added;
    // Three tasks share the 2nd, so the kept tasks must be matched to their rows and not merely to
    // their day.
    for (int day : {2, 2, 2, 10, 31})
        added.push_back(addTask(QStringLiteral("On the %1th, %2").arg(day).arg(added.size()), 2,
                                0, on(2026, 3, day)));
    showMonth(2026, 3);
    const QString load = QStringLiteral("FROM bv_task WHERE bv_oid");
    // Finds each task's row by its id and reads the name from the task that row hands out. A
    // missing path or a null task becomes "(none)", so a failure shows in the compared lists
    // instead of ending in a crash.
    const auto rowNames = [&] {
        QStringList names;
        for (const auto& task : added) {
            const auto path = calendar().indexPathForObjectWithId(task->oid());
            const auto row = path ? calendar().taskAtIndexPath(*path, true) : nullptr;
            names.append(row ? row->name() : QStringLiteral("(none)"));
        }
        return names;
    };
    QStringList expected;
    for (const auto& task : added)
        expected.append(task->name());
    {
        // The trace is opened after showMonth, so it counts only the statements the rows cause and
        // not those of loading the month.
        SqlTrace trace(db.broker->session());
        EXPECT_EQ(rowNames(), expected);
        EXPECT_EQ(trace.count(load), 0);
    }
    {
        // Each handed out once: asked again, the rows load their tasks.
        SqlTrace trace(db.broker->session());
        EXPECT_EQ(rowNames(), expected);
        EXPECT_GT(trace.count(load), 0);
    }
    // Renamed elsewhere (as a sync writes) after the month was loaded: the kept task is stale.
    showMonth(2026, 3);
    // Written straight into the table, past BVObjectManager, so the task that showMonth kept for
    // the 10th still carries the old name.
    ASSERT_TRUE(db.exec(QStringLiteral("UPDATE bv_task SET bv_name = 'Renamed' WHERE bv_oid = %1")
                            .arg(added[3]->oid())));
    // Once the caches are cleared, the row has to load its task again and may not hand out the
    // kept one.
    BVObjectManager::clearTaskCaches();
    expected[3] = QStringLiteral("Renamed");
    EXPECT_EQ(rowNames(), expected);
}

TEST_F(CalendarToolTest, TodaysSectionAndWhereAnInsertGoes)
{
    // Monday 27 July 2026: in the first week of August's grid (Sunday first).
    PinnedNow now(QDateTime(QDate(2026, 7, 27), QTime(10, 0), Qt::UTC));
    const struct {
        int year, month;
        int64_t today;
    } cases[] = {{2026, 7, 3 + 27 - 1}, {2026, 8, 1}, {2026, 9, -1}, {2026, 6, -1}};
    // July 2026 begins on a Wednesday, so its 1st is section 3 and the 27th is 3 + 27 - 1 = 29.
    // August's grid starts on 26 July, which makes the same day section 1. The grids of September
    // and June do not reach it and give -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.month);
        showMonth(c.year, c.month);
        EXPECT_EQ(calendarTool->sectionForToday(), c.today);
        EXPECT_TRUE(view.takeCalls().contains(
            QStringLiteral("setOverviewDefaultInsertionSection %1").arg(c.today)));
        // When today is not in the grid, an append without a section goes to the last day: for
        // June, with 35 sections, that is section 34.
        const int64_t expected = c.today >= 0 ? c.today : calendar().countSections() - 1;
        EXPECT_EQ(calendarTool->placeholderIndexPathForAppendingToOverviewSection(-1),
                  BVIndexPath(expected, 0));
        EXPECT_EQ(calendar().indexPathForAppendPositionInSection(3), BVIndexPath(3, 0));
    }
    // An insert without a place goes to the last day and is due there.
    calendarTool->overviewInsertPlaceholderRowAtIndexPath(BVIndexPath(calendar().countSections() - 1, 0));
    // The name is typed into the cell of the placeholder row just inserted, and the commit makes
    // the task from it; the order of the three steps matters.
    cell(BVIndexPath(calendar().countSections() - 1, 0)).typedName = "new";
    calendarTool->overviewCommitEditingStyle(BVEditingStyleInsert,
                                             BVIndexPath(calendar().countSections() - 1, 0));
    // June 2026 is still shown from the last pass of the loop. Its five weeks start on 31 May, so
    // the last day is 4 July.
    const BVTaskList* last = calendar().taskListForSection(calendar().countSections() - 1);
    ASSERT_EQ(last->count(), 1);
    EXPECT_EQ(dayText(BVObjectManager::taskWithId(last->taskIdAtIndex(0))->due()),
              "2026-07-04 08:00");
}

TEST_F(CalendarToolTest, DraggedTasksTakeTheTargetDayAtEightAndKeepTheRest)
{
    auto project = addProject("Garden");
    // Due at 14:00, unlike the other two, so that 08:00 after the drag shows that the time was
    // replaced and not carried over.
    auto a = addTask("a", 2, project->oid(), on(2026, 3, 2, 14, 0));
    auto b = addTask("b", 3, 0, on(2026, 3, 3));
    auto c = addTask("c", 2, 0, on(2026, 3, 3));
    // Reminder, priority and project are given values of their own, so that losing one of them in
    // the move would be noticed.
    a->setReminder(on(2026, 3, 2, 19, 30));
    a->setPriority(0);
    ASSERT_TRUE(BVObjectManager::saveTask(*a));
    showMonth(2026, 3);
    // Set back after the setup, so that only updates caused by the drag are counted.
    badges->updates = 0;
    // Sunday first: the 20th is section 19.
    drag({{a, BVIndexPath(19, 0)}, {b, BVIndexPath(19, 1)}});
    for (const auto& task : {a, b}) {
        // Reads the task through BVObjectManager, because the test's own object does not show what
        // the drag has stored.
        const auto stored = BVObjectManager::taskWithId(task->oid());
        EXPECT_EQ(dayText(stored->due()), "2026-03-20 08:00") << qPrintable(task->name());
        EXPECT_EQ(sectionOf(task), 19);
    }
    const auto storedA = BVObjectManager::taskWithId(a->oid());
    EXPECT_EQ(storedA->status(), 2);
    EXPECT_EQ(storedA->priority(), 0);
    EXPECT_EQ(storedA->projectRef(), project->oid());
    EXPECT_EQ(BVObjectManager::taskWithId(b->oid())->status(), 3);
    // The reminder rings on the new day at its time.
    EXPECT_EQ(dayText(storedA->reminder()), "2026-03-20 19:30");
    EXPECT_GT(badges->updates, 0);

    // Inside one day: nothing changes.
    drag({{c, BVIndexPath(2, 0)}});
    EXPECT_EQ(dayText(BVObjectManager::taskWithId(c->oid())->due()), "2026-03-03 08:00");
    EXPECT_EQ(sectionOf(c), 2);
}

TEST_F(CalendarToolTest, ADragThatCannotBeSavedGoesBackToItsDay)
{
    auto a = addTask("a", 2, 0, on(2026, 3, 2));
    showMonth(2026, 3);
    // Writes are refused only after the task is stored and the month is shown, so the first save
    // to fail is that of the drag.
    ASSERT_TRUE(refuseWrites("BEFORE UPDATE"));
    drag({{a, BVIndexPath(20, 0)}});
    // Section 1 is 2 March, where the task began. The row had been moved to section 20, so the
    // failed commit must bring it back.
    EXPECT_EQ(sectionOf(a), 1);
    EXPECT_EQ(dayText(BVObjectManager::taskWithId(a->oid())->due()), "2026-03-02 08:00");
    EXPECT_EQ(view.takeCalls().filter("showInfoSheet").size(), 1);
    ASSERT_TRUE(allowWrites());
}

TEST_F(CalendarToolTest, TheProjectFilterLimitsTheGridAndTheTitle)
{
    auto garden = addProject("Garden");
    auto mine = addTask("mine", 2, garden->oid(), on(2026, 3, 4));
    auto other = addTask("other", 2, 0, on(2026, 3, 4));
    showMonth(2026, 3);
    const auto list = BVObjectManager::projectFilterChoiceSet();
    // The filter's items may hold the project id as text or as a number, so both forms are tried
    // before the test gives up.
    auto path = list->indexPathForItemWithValue(QVariant(QString::number(garden->oid())));
    if (!path)
        path = list->indexPathForItemWithValue(QVariant::fromValue<qint64>(garden->oid()));
    ASSERT_TRUE(path);
    calendarTool->overviewDidSelectFilterItemAtIndexPath(*path);
    EXPECT_EQ(calendar().title(), "March 2026 - Garden");
    EXPECT_EQ(sectionOf(mine), 3);
    EXPECT_EQ(sectionOf(other), -1);
    // The filter applies here too, otherwise a change to a task of another project would bring it
    // into the filtered grid.
    EXPECT_EQ(calendar().targetSectionForTask(*other), -1);
    // A task created while the filter is on belongs to the filter's project, or it would not show
    // in the grid it was made in.
    EXPECT_EQ(calendar().createTaskForIndexPath({5, 0})->projectRef(), garden->oid());
    // The first item lifts the filter: the title loses the project's name and the other task is
    // back on the 4th, section 3.
    calendarTool->overviewDidSelectFilterItemAtIndexPath(BVIndexPath(0, 0));
    EXPECT_EQ(calendar().title(), "March 2026");
    EXPECT_EQ(sectionOf(other), 3);
}

} // namespace

TEST_F(CalendarToolTest, AScreenReaderNamesEachDayByItsFullDateAndItsTasks)
{
    const struct {
        const char* locale;
        const char* sunday;
        const char* monday;
        const char* tuesday;
    } cases[] = {
        {"en_US", "Sunday, December 13, 2026, 2 tasks", "Monday, December 14, 2026, 1 task",
         "Tuesday, December 15, 2026, no tasks"},
        {"en_GB", "Sunday, 13 December 2026, 2 tasks", "Monday, 14 December 2026, 1 task",
         "Tuesday, 15 December 2026, no tasks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        ZoneAndLocale zone("Europe/London", c.locale);
        // Added anew for each locale and deleted at the end of the pass. If they stayed, the
        // second locale would count four tasks on Sunday instead of two.
        const std::shared_ptr<BVTask> added[] = {
            addTask("first", 2, 0, on(2026, 12, 13)),
            addTask("second", 2, 0, on(2026, 12, 13, 23, 0)),
            addTask("third", 2, 0, on(2026, 12, 14)),
        };
        const auto& first = added[0];
        showMonth(2026, 12);
        // Taken from a task and not written as a number, because the first weekday differs: 13
        // December 2026 is section 14 with Sunday first and section 13 with Monday first.
        const int64_t sunday = sectionOf(first);
        ASSERT_GE(sunday, 0);
        EXPECT_EQ(calendarTool->accessibleTextForDay(sunday), c.sunday);
        EXPECT_EQ(calendarTool->accessibleTextForDay(sunday + 1), c.monday);
        EXPECT_EQ(calendarTool->accessibleTextForDay(sunday + 2), c.tuesday);
        // Sections outside the grid give an empty text. 99 lies beyond any month, since six weeks
        // end at section 41.
        EXPECT_EQ(calendarTool->accessibleTextForDay(-1), QString());
        EXPECT_EQ(calendarTool->accessibleTextForDay(99), QString());
        for (const auto& task : added)
            ASSERT_TRUE(BVObjectManager::deleteTask(*task));
    }
}
