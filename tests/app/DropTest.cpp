// Drops on the sidebar: task rows dragged out of the list on screen and texts from outside,
// onto each tool's row; what each tool makes of them, what it refuses, and the list and badges
// afterwards.
#include "ApplicationFixture.h"

#include "app/BVMacSourceListCell.h"
#include "app/BVMacSourceListController.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "model/BVTaskList.h"
#include "overview/BVBaseTasksOverviewController.h"
#include "overview/BVTasksOverviewModel.h"
#include "platform/DraggingInfo.h"
#include "toolkit/BVMacBadgeLabel.h"
#include "toolkit/BVMacTableView.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"

#include <QMimeData>

namespace {

using T = BVBrivantaTools;

class DropTest : public ApplicationFixture {
protected:
    // The project is stored before a test body runs, because addTask files each task under its id.
    void SetUp() override
    {
        ApplicationFixture::SetUp();
        ASSERT_TRUE(awake());
        giveEveryToolAScreen();
        home = BVObjectManager::newProject();
        home->setName(QStringLiteral("Home"));
        ASSERT_TRUE(BVObjectManager::addProject(*home));
    }

    // Every field is set before the task is stored, so one add is enough. The returned object is
    // the test's own; what a drop did to the stored task is read through stored().
    std::shared_ptr<BVTask> addTask(const QString& name, int64_t status, bool flagged = false)
    {
        auto task = BVObjectManager::newTask();
        task->setName(name);
        task->setStatus(status);
        task->setFlagged(flagged);
        task->setProjectRef(home->oid());
        EXPECT_TRUE(BVObjectManager::addTask(*task));
        return task;
    }
    // The sidebar row of the tool.
    static BVIndexPath rowOf(const QString& identifier)
    {
        // Searches for the row instead of fixing its position, so a new order of the sidebar does
        // not break the tests. Twenty rows per group is an upper bound, and rows past the end are
        // expected to give no tool. An unknown identifier ends as (-1, -1).
        for (int64_t g = 0; g < BVToolManager::countGroups(); ++g)
            for (int64_t r = 0; r < 20; ++r)
                if (const auto tool = BVMacSourceListController::toolAtIndexPath(BVIndexPath(g, r));
                    tool && tool->identifier() == identifier)
                    return BVIndexPath(g, r);
        return BVIndexPath(-1, -1);
    }
    // Null when the tool on screen does not show a task list. The callers use the result
    // unchecked, so a test has to switch to a tool with such a list first.
    BVBaseTasksOverviewController* shown()
    {
        return dynamic_cast<BVBaseTasksOverviewController*>(delegate->activeOverviewController());
    }
    BVMacTableView* shownTable()
    {
        return dynamic_cast<BVMacTabularOverview*>(shown()->overview())->overviewTableView();
    }
    // Drags the task's row out of the list on screen onto the tool's sidebar row.
    bool dropRow(const BVTask& task, const QString& target)
    {
        const auto path = shown()->tasksModel()->indexPathForObjectWithId(task.oid());
        // ASSERT cannot be used in a function that returns bool, so a missing row is recorded as a
        // failure and the drop is given up by hand.
        EXPECT_TRUE(path) << qPrintable(task.name());
        if (!path)
            return false;
        BVMacSourceListController& sidebar = *delegate->sourceListController();
        // Follows the two steps of a drag: the sidebar is asked first, and a refusal means the
        // drop itself is not tried.
        if (!sidebar.willDropSourceIndexPaths(delegate->sourceList(), {*path}, shownTable(),
                                              rowOf(target)))
            return false;
        return sidebar.didDropSourceIndexPaths(delegate->sourceList(), {*path}, shownTable(),
                                               rowOf(target));
    }
    bool dropText(const QString& text, const QString& target)
    {
        BVMacSourceListController& sidebar = *delegate->sourceListController();
        return sidebar.willDropTexts(delegate->sourceList(), {text}, rowOf(target))
            && sidebar.didDropTexts(delegate->sourceList(), {text}, rowOf(target));
    }
    // The one stored task of that name; null when none.
    static std::shared_ptr<BVTask> taskNamed(const QString& name)
    {
        // The search may also return tasks that merely match the text, so the name is compared in
        // full before one is taken.
        BVTaskList found = BVObjectManager::allTasksMatching(name, 1);
        for (int64_t i = 0; i < found.count(); ++i)
            if (const auto task = found.taskAtIndex(i); task && task->name() == name)
                return task;
        return nullptr;
    }
    static std::shared_ptr<BVTask> stored(const BVTask& task)
    {
        // Without this the read could return a cached object and hide a change that was not saved.
        BVObjectManager::clearTaskCaches();
        return BVObjectManager::taskWithId(task.oid());
    }
    QString badge(const QString& identifier)
    {
        auto* cell = dynamic_cast<BVMacSourceListCell*>(
            delegate->sourceList()->cellForRowAtIndexPath(rowOf(identifier)));
        // A hidden badge gives a null string, so isNull tells a badge that is not shown from one
        // that shows a text.
        return cell && !cell->badgeLabelView()->isHidden() ? cell->badgeLabelView()->stringValue()
                                                           : QString();
    }

    std::shared_ptr<BVProject> home;
};

} // namespace

// Each case drags one task from a list that shows it onto a tool, then checks the answer, the
// stored task and the list it came from.
TEST_F(DropTest, DroppedRowsBecomeTasksOfTheTargetTool)
{
    struct Case {
        const char* what;
        int64_t status;
        bool flagged;
        // The task's status has to place it in this tool's list, or dropRow finds no row to drag.
        QString from; // the tool whose list shows the task
        QString onto;
        bool accepted;
        int64_t statusAfter;
        bool flaggedAfter;
    };
    // Today flags the task and keeps status 3, but turns 0 and the completed 4 into 2. Projects
    // and Categories also give 2 and clear the flag. The Scratchboard, Someday, the Archive and
    // the Inbox give -1, 1, 4 and 0. The last three cases are refused and change nothing.
    const Case cases[] = {
        {"an Inbox task onto Today", 0, false, T::inboxIdentifier(), T::todayIdentifier(), true, 2,
         true},
        {"a task in progress onto Today", 3, false, T::prioritiesIdentifier(), T::todayIdentifier(),
         true, 3, true},
        {"a completed task onto Today", 4, false, T::archiveIdentifier(), T::todayIdentifier(),
         true, 2, true},
        {"a flagged task onto Projects", 0, true, T::inboxIdentifier(), T::projectsIdentifier(),
         true, 2, false},
        {"a flagged task onto Categories", 1, true, T::somedayIdentifier(),
         T::categoriesIdentifier(), true, 2, false},
        {"onto the Scratchboard", 0, false, T::inboxIdentifier(), T::scratchIdentifier(), true, -1,
         false},
        {"onto Someday", 0, false, T::inboxIdentifier(), T::somedayIdentifier(), true, 1, false},
        {"onto the Archive", 0, false, T::inboxIdentifier(), T::archiveIdentifier(), true, 4,
         false},
        {"onto the Inbox", 1, false, T::somedayIdentifier(), T::inboxIdentifier(), true, 0, false},
        {"onto the tool it is shown in", 0, false, T::inboxIdentifier(), T::inboxIdentifier(),
         false, 0, false},
        {"onto Organize", 0, false, T::inboxIdentifier(), T::organizeIdentifier(), false, 0, false},
        {"onto the Calendar", 0, false, T::inboxIdentifier(), T::calendarIdentifier(), false, 0,
         false},
    };
    // Tasks of earlier cases stay stored, so each one is named after its case to tell them apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto task = addTask(QString::fromUtf8(c.what), c.status, c.flagged);
        delegate->switchToTool(c.from);
        EXPECT_EQ(dropRow(*task, c.onto), c.accepted);
        const auto after = stored(*task);
        EXPECT_EQ(after->status(), c.statusAfter);
        EXPECT_EQ(after->flagged(), c.flaggedAfter);
        // The list on screen shows the task only where it still belongs.
        const bool stays = shown()->tasksModel()->indexPathForObjectWithId(task->oid()).has_value();
        // A refused task stays in its list. An accepted one leaves it, except for the task dragged
        // from Priorities, which keeps status 3 and so still belongs there.
        EXPECT_EQ(stays, !c.accepted || c.from == T::prioritiesIdentifier()) << qPrintable(c.from);
    }
}

// The drop has to update the badges of both tools, the one that gains the task and the one that
// loses it.
TEST_F(DropTest, TheTodayBadgeCountsARowDroppedThere)
{
    // Due today, but an Inbox task is not counted until it is actionable.
    const auto task = addTask(QStringLiteral("Buy milk"), 0);
    task->setDue(EXDateFactory::today(EXCalendar::currentCalendar()));
    ASSERT_TRUE(BVObjectManager::saveTask(*task));
    delegate->switchToTool(T::inboxIdentifier());
    // A hidden badge gives a null string, which toInt reads as 0, so the comparison below also
    // works when Today had nothing to count.
    const QString before = badge(T::todayIdentifier());
    ASSERT_TRUE(dropRow(*task, T::todayIdentifier()));
    EXPECT_EQ(badge(T::todayIdentifier()).toInt(), before.toInt() + 1);
    // The dragged task was the last one the Inbox counted, so its badge is hidden and not shown as
    // 0.
    EXPECT_TRUE(badge(T::inboxIdentifier()).isNull());
}

TEST_F(DropTest, DroppedTextsBecomeNewTasksOfTheTargetTool)
{
    struct Case {
        QString onto;
        bool accepted;
        int64_t status;
        bool flagged;
    };
    // The status and flag match what a dropped row gets from the same tool. The Inbox differs: it
    // refuses rows from its own list but takes texts while on screen. Priorities and Organize take
    // none.
    const Case cases[] = {
        {T::inboxIdentifier(), true, 0, false}, // the tool on screen takes texts too
        {T::todayIdentifier(), true, 2, true},        {T::scratchIdentifier(), true, -1, false},
        {T::projectsIdentifier(), true, 2, false},    {T::somedayIdentifier(), true, 1, false},
        {T::archiveIdentifier(), true, 4, false},     {T::organizeIdentifier(), false, 0, false},
        {T::prioritiesIdentifier(), false, 0, false},
    };
    delegate->switchToTool(T::inboxIdentifier());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onto.toStdString());
        // The number grows for refused cases too, so no name can match a task made by another
        // case.
        const QString name = QStringLiteral("Dropped %1").arg(++n);
        // The line breaks around the text must not end up in the name, since taskNamed looks for
        // the bare name.
        EXPECT_EQ(dropText(QStringLiteral("\n") + name + QStringLiteral("\n\n"), c.onto),
                  c.accepted);
        const std::shared_ptr<BVTask> made = taskNamed(name);
        if (!c.accepted) {
            // A refusal must not leave a task behind.
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->status(), c.status);
        EXPECT_EQ(made->flagged(), c.flagged);
    }
    // The Inbox on screen shows the text dropped on it.
    const auto first = taskNamed(QStringLiteral("Dropped 1"));
    ASSERT_NE(first, nullptr);
    // The tool was not switched after the drop, so the list has to have taken in the new task by
    // itself.
    EXPECT_TRUE(shown()->tasksModel()->indexPathForObjectWithId(first->oid()).has_value());
}

TEST_F(DropTest, RowsOfAnotherProcessAreRefusedEvenWithText)
{
    QMimeData data;
    // The drag carries row positions and text together. The positions mean nothing outside the
    // process they came from, and the text must not serve as a fallback.
    BVIndexPath::writeToPasteboard(data, {BVIndexPath(0, 0)});
    data.setText(QStringLiteral("Buy milk"));
    delegate->switchToTool(T::inboxIdentifier());
    // Dragged from outside: no source view of ours.
    const QRectF today = delegate->sourceList()->rectForRowAtIndexPath(rowOf(T::todayIdentifier()));
    const QPointF at = delegate->sourceList()->convertPointToView(today.center(), nullptr);
    const platform::DraggingInfo info(at, &data, nullptr, 0xffffffff);
    EXPECT_FALSE(delegate->sourceList()->prepareForDragOperation(info));
    // Called although the step before refused, to show that the drop itself refuses too and does
    // not rely on having been asked first.
    EXPECT_FALSE(delegate->sourceList()->performDragOperation(info));
    // Text alone is welcome.
    QMimeData text;
    text.setText(QStringLiteral("Buy milk"));
    const platform::DraggingInfo textInfo(at, &text, nullptr, 0xffffffff);
    // The counterpart to the refusal: same point and again no source view, so the row positions
    // alone made the difference.
    EXPECT_TRUE(delegate->sourceList()->prepareForDragOperation(textInfo));
}
