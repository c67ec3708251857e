// The Organize tool over the list tools' world, on a pinned day: which column each task takes,
// the dates a new row gets, and what each drag between the columns does to the dragged tasks.
#include "RecordingDateChooser.h"
#include "ToolsFixture.h"

#include "overview/BVOrganizeOverviewController.h"
#include "overview/BVOrganizeTasksOverviewModel.h"

#include "PinnedNow.h"

#include <QTimeZone>

namespace {

class OrganizeToolTest : public ToolsTest {
public:
    // Wednesday 18 March 2026, 12:00 in Berlin.
    OrganizeToolTest() : now_(QDateTime(QDate(2026, 3, 18), QTime(11, 0), Qt::UTC)) {}

    void SetUp() override
    {
        RecordingDateChooser::install();
        ToolsTest::SetUp();
        add("tomorrow", 2, active, day(1));
    }
    void TearDown() override
    {
        ToolsTest::TearDown();
        BVDateChooserPopover::setFactory(nullptr);
    }

    // 08:00 of the day `days` after today.
    static QDateTime day(int64_t days)
    {
        const EXCalendar calendar = EXCalendar::currentCalendar();
        return EXDateFactory::dateByAddingDays(calendar, days, EXDateFactory::today(calendar));
    }
    std::shared_ptr<BVOrganizeOverviewController> organize()
    {
        auto shown = show<BVOrganizeOverviewController>();
        view.takeCalls();
        return shown;
    }
    BVOrganizeOverviewController& controller()
    {
        return dynamic_cast<BVOrganizeOverviewController&>(*tool);
    }
    BVIndexPath pathOf(const QString& name)
    {
        const auto path = toolModel().indexPathForObjectWithId(tasks[name]->oid());
        return path.value_or(BVIndexPath(-1, -1));
    }
    // A drag as the table reports it: each row goes where the controller lets it.
    void drag(const QList<std::pair<QString, BVIndexPath>>& moves)
    {
        tool->overviewBeginMovingRows();
        for (const auto& [name, proposed] : moves) {
            const BVIndexPath from = pathOf(name);
            tool->overviewMoveRowAtIndexPath(
                from, tool->overviewTargetIndexPathForMoveFromRowAtIndexPath(from, proposed));
        }
        tool->overviewCommitMovingRows();
    }
    // Every row of the Due column is on screen, 60 high.
    void showDueColumn()
    {
        for (int64_t row = 0; row < 20; ++row)
            view.anchors.insert(BVIndexPath(3, row), QRectF(600, 60 * row, 200, 60));
    }
    // Puts the Idle project's next tasks on the board.
    void makeIdleActive()
    {
        idle->setStatus(1);
        ASSERT_TRUE(BVObjectManager::saveProject(*idle));
    }
    static RecordingDateChooser& chooser()
    {
        EXPECT_NE(RecordingDateChooser::last(), nullptr);
        return *RecordingDateChooser::last();
    }

private:
    PinnedNow now_;
};

TEST_F(OrganizeToolTest, EachTaskTakesTheColumnOfItsStatusAndDate)
{
    organize();
    // Next holds the next tasks of the active projects; a changed open task of another project
    // is placed there too, as in Today.
    EXPECT_EQ(placed(), QStringList({"first=4", "flagged=4", "flaggedLater=3", "inbox=0",
                                     "inboxIdle=0", "later=3", "second=4", "soon=3", "today=1",
                                     "tomorrow=2", "yesterday=1"}));
    EXPECT_EQ(placedWhenChanged(),
              QStringList({"bob=4", "first=4", "flagged=4", "flaggedLater=3", "idleFirst=4",
                           "inbox=0", "inboxIdle=0", "later=3", "second=4", "soon=3",
                           "today=1", "tomorrow=2", "yesterday=1"}));
    EXPECT_EQ(toolModel().title(), "Organize");
    for (int64_t section = 0; section < 5; ++section)
        EXPECT_EQ(tool->heightForHeaderInOverviewSection(section), 0);

    selectFilterProject(active->oid());
    EXPECT_EQ(placed(), QStringList({"first=4", "flagged=4", "flaggedLater=3", "inbox=0",
                                     "later=3", "second=4", "soon=3", "today=1", "tomorrow=2",
                                     "yesterday=1"}));
    EXPECT_EQ(placedWhenChanged(), placed());
    EXPECT_EQ(toolModel().title(), "Organize - Active");

    // The first item, value 0, shows every project again.
    selectFilterProject(0);
    EXPECT_EQ(placed().size(), 11);
}

TEST_F(OrganizeToolTest, AScreenReaderNamesEachColumnAndReadsItsNotesAsTaskRows)
{
    organize();
    const char* columns[] = {"Inbox, 2 tasks", "Today, 2 tasks", "Tomorrow, 1 task",
                             "Due, 3 tasks", "Next, 3 tasks"};
    for (int64_t section = 0; section < 5; ++section)
        EXPECT_EQ(controller().accessibleTextForColumn(section), columns[section]);
    EXPECT_EQ(tool->accessibleTextForOverviewRowAtIndexPath(pathOf("tomorrow")),
              "tomorrow, due tomorrow, medium priority, not done");
    // The row of a note being typed is not counted.
    tool->overviewInsertPlaceholderRowAtIndexPath(BVIndexPath(2, 1));
    EXPECT_EQ(controller().accessibleTextForColumn(2), "Tomorrow, 1 task");
    // An emptied column says so.
    ASSERT_TRUE(BVObjectManager::deleteTask(*tasks["tomorrow"]));
    toolModel().reloadData();
    EXPECT_EQ(controller().accessibleTextForColumn(2), "Tomorrow, no tasks");
}

TEST_F(OrganizeToolTest, ANewRowIsDatedByItsColumnAndTheRowAbove)
{
    organize();
    const struct {
        BVIndexPath path;
        QDateTime due;
        int64_t status;
    } cases[] = {
        {{0, 0}, QDateTime(), BVTask::StatusInbox},
        {{1, 0}, day(0), BVTask::StatusActionable},
        {{1, 2}, day(0), BVTask::StatusActionable},
        {{2, 0}, day(1), BVTask::StatusActionable},
        {{3, 0}, day(2), BVTask::StatusActionable},
        // Below the first row of Due: the date of the task above (soon, then later).
        {{3, 1}, day(2), BVTask::StatusActionable},
        {{3, 2}, tasks["later"]->due(), BVTask::StatusActionable},
        {{4, 0}, QDateTime(), BVTask::StatusActionable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(describePath(c.path)));
        EXPECT_EQ(toolModel().defaultDueForIndexPath(c.path), c.due);
        auto task = toolModel().createTaskForIndexPath(c.path);
        EXPECT_EQ(task->due(), c.due);
        EXPECT_EQ(task->status(), c.status);
    }
    selectFilterProject(idle->oid());
    EXPECT_EQ(toolModel().createTaskForIndexPath(BVIndexPath(1, 0))->projectRef(), idle->oid());
}

TEST_F(OrganizeToolTest, ANewNextTaskJoinsTheMiscellaneousTasks)
{
    makeIdleActive();
    organize();
    auto& model = dynamic_cast<BVOrganizeTasksOverviewModel&>(toolModel());
    auto misc = BVObjectManager::projectWithId(miscellaneousId);
    const int64_t end = model.nextTasks()->count();
    // Sequences: Active, Miscellaneous, Idle.
    active->setSequence(1);
    misc->setSequence(2);
    idle->setSequence(3);
    for (const auto& project : {active, misc, idle})
        ASSERT_TRUE(BVObjectManager::saveProject(*project));
    // No Miscellaneous next task: before the first project sorting after Miscellaneous.
    EXPECT_EQ(model.indexPathForAppendPositionInSection(4), BVIndexPath(4, pathOf("idleFirst").row()));
    // Other columns and -1 (the last column, Next) under a filter: the end.
    EXPECT_EQ(model.indexPathForAppendPositionInSection(1),
              BVIndexPath(1, model.dueTodayTasks()->count()));
    // Miscellaneous sorting last: the end.
    misc->setSequence(9);
    ASSERT_TRUE(BVObjectManager::saveProject(*misc));
    EXPECT_EQ(model.indexPathForAppendPositionInSection(4), BVIndexPath(4, end));
    EXPECT_EQ(model.indexPathForAppendPositionInSection(-1), BVIndexPath(4, end));
    // With a Miscellaneous next task: right after the last one.
    auto odd = addTask("odd", 2, miscellaneousId);
    model.reloadData();
    const int64_t oddRow = model.indexPathForObjectWithId(odd->oid())->row();
    EXPECT_EQ(model.indexPathForAppendPositionInSection(4), BVIndexPath(4, oddRow + 1));

    selectFilterProject(active->oid());
    EXPECT_EQ(model.indexPathForAppendPositionInSection(-1),
              BVIndexPath(4, model.nextTasks()->count()));
}

TEST_F(OrganizeToolTest, ADropReschedulesTheTaskByItsColumn)
{
    struct Case {
        const char* name;
        BVIndexPath target;
        int64_t status;
        QDateTime due;
        int64_t column;
        bool badges;
    };
    const Case cases[] = {
        {"inbox", {1, 0}, BVTask::StatusActionable, day(0), 1, true},
        {"first", {0, 0}, BVTask::StatusInbox, QDateTime(), 0, true},
        {"yesterday", {2, 0}, BVTask::StatusActionable, day(1), 2, true},
        {"inbox", {2, 0}, BVTask::StatusActionable, day(1), 2, true},
        {"first", {3, 0}, BVTask::StatusActionable, day(2), 3, false},
        // Lower in Due: the date of the task now above it (soon, then later).
        {"tomorrow", {3, 2}, BVTask::StatusActionable, tasks["later"]->due(), 3, false},
        {"inbox", {4, 0}, BVTask::StatusActionable, QDateTime(), 4, true},
        {"today", {4, 0}, BVTask::StatusInProgress, QDateTime(), 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(qPrintable(describePath(c.target)));
        const auto before = storedTask(c.name);
        organize();
        badges->updates = 0;
        drag({{c.name, c.target}});
        const auto task = storedTask(c.name);
        EXPECT_EQ(task->status(), c.status);
        EXPECT_EQ(task->due(), c.due);
        EXPECT_EQ(pathOf(c.name).section(), c.column);
        EXPECT_EQ(badges->updates > 0, c.badges);
        // The next case starts from the world as it was.
        ASSERT_TRUE(BVObjectManager::saveTask(*before));
    }
}

TEST_F(OrganizeToolTest, ADropIntoNextFollowsTheNearestTaskOfItsProjectAbove)
{
    makeIdleActive();
    organize();
    auto& model = dynamic_cast<BVOrganizeTasksOverviewModel&>(toolModel());
    // Dropped below the Idle project's task, behind the Active tasks: it follows the last
    // Active task above that row.
    const int64_t idleRow = pathOf("idleFirst").row();
    ASSERT_GT(idleRow, 0);
    const int64_t anchorId = model.nextTasks()->taskIdAtIndex(idleRow - 1);
    auto anchor = BVObjectManager::taskWithId(anchorId);
    ASSERT_EQ(anchor->projectRef(), active->oid());
    drag({{"tomorrow", BVIndexPath(4, idleRow + 1)}});
    const auto moved = storedTask("tomorrow");
    EXPECT_FALSE(moved->due().isValid());
    EXPECT_EQ(moved->sequence(), anchor->sequence() + 1);
    model.reloadData();
    EXPECT_EQ(model.nextTasks()->indexForTaskId(moved->oid()),
              model.nextTasks()->indexForTaskId(anchorId) + 1);
}

TEST_F(OrganizeToolTest, RowsAreReorderedOnlyInsideDueAndNext)
{
    organize();
    const struct {
        BVIndexPath from, proposed;
        bool allowed;
    } cases[] = {
        {{0, 0}, {0, 1}, false}, {{1, 0}, {1, 1}, false}, {{2, 0}, {2, 1}, false},
        {{3, 0}, {3, 2}, true},  {{4, 2}, {4, 0}, true},  {{0, 0}, {1, 0}, true},
        {{4, 0}, {0, 1}, true},  {{2, 0}, {3, 0}, true},
    };
    for (const auto& c : cases) {
        const BVIndexPath answer
            = tool->overviewTargetIndexPathForMoveFromRowAtIndexPath(c.from, c.proposed);
        EXPECT_EQ(answer, c.allowed ? c.proposed : c.from)
            << qPrintable(describePath(c.from)) << qPrintable(describePath(c.proposed));
    }
    // The inline-insert row stays where it is.
    tool->overviewInsertPlaceholderRowAtIndexPath(BVIndexPath(3, 0));
    EXPECT_EQ(tool->overviewTargetIndexPathForMoveFromRowAtIndexPath({3, 0}, {4, 0}),
              BVIndexPath(3, 0));
    EXPECT_TRUE(tool->overviewCanMoveRowAtIndexPath({0, 0}));
    EXPECT_TRUE(tool->overviewCanEditRowAtIndexPath({0, 0}));
}

TEST_F(OrganizeToolTest, ADropIntoDueOpensTheChooserOnTheMovedRowAndItsChoiceDatesTheDrag)
{
    organize();
    showDueColumn();
    drag({{"inbox", BVIndexPath(3, 0)}, {"first", BVIndexPath(3, 0)}});
    // Not before the table has laid the rows out: on the next turn of the event loop.
    EXPECT_FALSE(chooser().shown);
    ASSERT_TRUE(runEventLoopUntil([] { return RecordingDateChooser::last()->shown; }));
    const BVIndexPath at = pathOf("first");
    EXPECT_EQ(chooser().calls,
              QStringList({QStringLiteral("show 600,%1 200x60 view").arg(60 * at.row())}));
    EXPECT_EQ(chooser().value, day(2));

    badges->updates = 0;
    chooser().pick(day(9));
    for (const char* name : {"inbox", "first"}) {
        EXPECT_EQ(storedTask(name)->due(), day(9)) << name;
        EXPECT_EQ(pathOf(name).section(), 3) << name;
    }
    EXPECT_GT(badges->updates, 0);
    EXPECT_TRUE(controller().inlineEditedTaskIds().empty());
}

TEST_F(OrganizeToolTest, ClosingTheChooserKeepsTheDateOfTheDrop)
{
    organize();
    showDueColumn();
    drag({{"inbox", BVIndexPath(3, 0)}});
    ASSERT_TRUE(runEventLoopUntil([] { return RecordingDateChooser::last()->shown; }));
    chooser().hideDateChooserPopover();
    EXPECT_TRUE(controller().inlineEditedTaskIds().empty());
    EXPECT_EQ(storedTask("inbox")->due(), day(2));
}

TEST_F(OrganizeToolTest, WithoutTheMovedRowOnScreenNoChooserOpens)
{
    organize();
    // No row of the board is on screen (the view could not show it).
    drag({{"inbox", BVIndexPath(3, 0)}});
    ASSERT_TRUE(runEventLoopUntil([this] { return view.calls.contains("overviewAnchorForRow (3,0)"); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(chooser().shown);
    EXPECT_TRUE(controller().inlineEditedTaskIds().empty());
    EXPECT_EQ(storedTask("inbox")->due(), day(2));

    // A reload between the drop and the next turn: the row is gone, nothing is asked.
    showDueColumn();
    drag({{"first", BVIndexPath(3, 0)}});
    selectFilterProject(idle->oid());
    view.takeCalls();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(chooser().shown);
    EXPECT_FALSE(view.calls.join(' ').contains("overviewAnchorForRow"));
    EXPECT_EQ(storedTask("first")->due(), day(2));
}

TEST_F(OrganizeToolTest, AControllerGoneBeforeTheNextTurnOpensNothing)
{
    organize();
    showDueColumn();
    drag({{"inbox", BVIndexPath(3, 0)}});
    view.setController(nullptr);
    tool.reset();
    EXPECT_EQ(RecordingDateChooser::last(), nullptr);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(storedTask("inbox")->due(), day(2));
}

TEST_F(OrganizeToolTest, TheReminderMovesWithTheDueDateAndGoesWithIt)
{
    const EXCalendar calendar = EXCalendar::currentCalendar();
    auto atSevenThirty = [&](const QDateTime& day) {
        return EXDateFactory::mergeDate(day, QDateTime(QDate(2026, 3, 18), QTime(18, 30), Qt::UTC), calendar);
    };
    for (const char* name : {"soon", "later", "first"}) {
        tasks[name]->setReminder(atSevenThirty(tasks[name]->due().isValid() ? tasks[name]->due() : day(0)));
        ASSERT_TRUE(BVObjectManager::saveTask(*tasks[name]));
    }
    organize();
    showDueColumn();
    drag({{"soon", BVIndexPath(1, 0)}});
    EXPECT_EQ(storedTask("soon")->reminder(), atSevenThirty(day(0)));
    drag({{"later", BVIndexPath(4, 0)}});
    EXPECT_FALSE(storedTask("later")->reminder().isValid());
    drag({{"first", BVIndexPath(3, 0)}});
    EXPECT_EQ(storedTask("first")->reminder(), atSevenThirty(day(2)));
    ASSERT_TRUE(runEventLoopUntil([] { return RecordingDateChooser::last()->shown; }));
    chooser().pick(day(5));
    EXPECT_EQ(storedTask("first")->reminder(), atSevenThirty(day(5)));
}

TEST_F(OrganizeToolTest, ADropThatCannotBeSavedGoesBackAndSaysSo)
{
    organize();
    const BVIndexPath before = pathOf("inbox");
    ASSERT_TRUE(refuseWrites("BEFORE UPDATE"));
    drag({{"inbox", BVIndexPath(1, 0)}});
    EXPECT_EQ(pathOf("inbox"), before);
    EXPECT_EQ(storedTask("inbox")->status(), BVTask::StatusInbox);
    const QStringList sheets = view.takeCalls().filter("showInfoSheet");
    EXPECT_EQ(sheets, QStringList({"showInfoSheet Change Not Saved|The task could not be "
                                   "saved. It shows its stored values again.|OK"}));

    // Into Due: no chooser for a task that kept its place.
    showDueColumn();
    drag({{"inbox", BVIndexPath(3, 0)}});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(chooser().shown);
    EXPECT_EQ(pathOf("inbox"), before);
    ASSERT_TRUE(allowWrites());
}

} // namespace
