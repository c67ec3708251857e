// The list tools over one world of tasks: what each shows when it loads and where it puts a
// changed task, then each tool's own behaviour.
#include "ToolsFixture.h"

#include "overview/BVArchiveTasksOverviewController.h"
#include "overview/BVArchiveTasksOverviewModel.h"
#include "overview/BVAssignedOverviewController.h"
#include "overview/BVDateFormatter.h"
#include "overview/BVFlaggedTasksOverviewController.h"
#include "overview/BVInTrayTasksOverviewModel.h"
#include "overview/BVInboxTasksOverviewController.h"
#include "overview/BVPrioritiesOverviewController.h"
#include "overview/BVScratchTasksOverviewController.h"
#include "overview/BVSearchTasksOverviewController.h"
#include "overview/BVSearchTasksOverviewModel.h"
#include "overview/BVSomedayTasksOverviewController.h"
#include "overview/BVTasksTodayOverviewController.h"
#include "overview/BVTodayTasksOverviewModel.h"

#include "values/EXChoiceList.h"

#include <atomic>
#include <future>

namespace {

// One tool's expectations. show opens the tool on the fixture passed to it, and the two lists hold
// entries of the form name=section, so "soon=1" is the task named soon in section 1. QStringList
// equality depends on order, so each list keeps the alphabetical order that the tables below use.
struct Inclusions {
    const char* tool;
    std::function<void(ToolsTest&)> show;
    // Compared before the tasks are changed, so it covers what the tool's own load picks.
    QStringList onReload;
    // Compared after placedWhenChanged(). Where it is longer than onReload, the tool takes in a
    // changed task that its load leaves out.
    QStringList onChange;
};

// The cases run one after another on a single fixture, so each show has to replace the tool of the
// case before it. Today, Focus shows the difference between the two lists: the load places five
// tasks, and a change also places bob, idleFirst and second in section 2.
TEST_F(ToolsTest, WhatEachToolShowsAndWhereAChangedTaskGoes)
{
    const Inclusions cases[] = {
        {"Today, Focus", [](ToolsTest& t) { t.show<BVTasksTodayOverviewController>(); },
         {"first=2", "flagged=2", "soon=1", "today=0", "yesterday=0"},
         // Left as it is: a changed open task of a project that is not active is placed too.
         {"bob=2", "first=2", "flagged=2", "idleFirst=2", "second=2", "soon=1", "today=0",
          "yesterday=0"}},
        {"Today, All",
         [](ToolsTest& t) {
             // Names the wanted state outright. Going through overviewDidSelectScope(1) would flip
             // whatever state is current, and so would depend on the starting one.
             t.show<BVTasksTodayOverviewController>(
                 [](BVTasksTodayOverviewController& c) { c.setShowAll(true); });
         },
         {"first=2", "flagged=2", "flaggedLater=1", "later=1", "second=2", "soon=1", "today=0",
          "yesterday=0"},
         {"bob=2", "first=2", "flagged=2", "flaggedLater=1", "idleFirst=2", "later=1", "second=2",
          "soon=1", "today=0", "yesterday=0"}},
        {"Inbox", [](ToolsTest& t) { t.show<BVInboxTasksOverviewController>(); },
         {"inbox=0", "inboxIdle=0"}, {"inbox=0", "inboxIdle=0"}},
        {"Inbox of one project",
         [](ToolsTest& t) {
             t.show<BVInboxTasksOverviewController>();
             // Comes after show because the filter acts on the tool on screen. Of the two rows of
             // the unfiltered case, inbox goes and inboxIdle stays.
             t.selectFilterProject(t.idle->oid());
         },
         {"inboxIdle=0"}, {"inboxIdle=0"}},
        {"Scratchboard", [](ToolsTest& t) { t.show<BVScratchTasksOverviewController>(); },
         {"scratch=0"}, {"scratch=0"}},
        {"Priorities", [](ToolsTest& t) { t.show<BVPrioritiesOverviewController>(); },
         {"bob=2", "first=2", "flagged=2", "flaggedLater=2", "idleFirst=2", "later=2",
          "second=2", "soon=4", "today=0", "yesterday=2"},
         {"bob=2", "first=2", "flagged=2", "flaggedLater=2", "idleFirst=2", "later=2",
          "second=2", "soon=4", "today=0", "yesterday=2"}},
        // The status plays no part once a task changes: a completed task joins by its name.
        {"Assigned", [](ToolsTest& t) { t.show<BVAssignedOverviewController>(); }, {"bob=0"},
         {"ann=1", "bob=0"}},
        {"Flagged", [](ToolsTest& t) { t.show<BVFlaggedTasksOverviewController>(); },
         {"flagged=2", "flaggedLater=1"}, {"flagged=2", "flaggedLater=1"}},
        {"Someday", [](ToolsTest& t) { t.show<BVSomedayTasksOverviewController>(); },
         {"someday=0"}, {"someday=0"}},
        {"Archive, completed", [](ToolsTest& t) { t.show<BVArchiveTasksOverviewController>(); },
         {"ann=0", "completed=0"}, {"ann=0", "completed=0"}},
        {"Archive, cancelled",
         [](ToolsTest& t) {
             // Scopes count from 0: completed, cancelled, trash. A new Archive starts on
             // completed, which is why the case above selects none.
             t.show<BVArchiveTasksOverviewController>()->overviewDidSelectScope(1);
         },
         {"cancelled=0"}, {"cancelled=0"}},
        {"Archive, trash of the active project",
         [](ToolsTest& t) {
             t.show<BVArchiveTasksOverviewController>()->overviewDidSelectScope(2);
             // Selected after the scope, so the expected list is what passes both the trash scope
             // and the project filter.
             t.selectFilterProject(t.active->oid(), true);
         },
         {"trash=0"}, {"trash=0"}},
    };
    for (const Inclusions& c : cases) {
        // The expectations below share the same lines for every case, so without this a failure
        // would not tell which tool it belongs to.
        SCOPED_TRACE(c.tool);
        c.show(*this);
        // Has to come before placedWhenChanged(), which is there to move tasks into the tool:
        // bob=2 would otherwise turn up in Today's load.
        EXPECT_EQ(placed(), c.onReload);
        EXPECT_EQ(placedWhenChanged(), c.onChange);
    }
}

// ---- Today -----------------------------------------------------------------------------------

TEST_F(ToolsTest, TodayTitlesAndScopes)
{
    auto today = show<BVTasksTodayOverviewController>();
    // takeCalls hands over the recorded view calls and empties the record, so later checks see
    // just what happened since.
    const QStringList loaded = view.takeCalls();
    EXPECT_TRUE(loaded.contains("setOverviewScopeValues 2"));
    EXPECT_TRUE(loaded.contains("setOverviewTitle Today"));
    // Built with the same formatter and calendar date as the header should use, so the expectation
    // holds on whatever day the test runs.
    const QString dueToday = QStringLiteral("DUE TODAY (%1)").arg(
        BVDateFormatter(BVDateFormatter::Full)
            .stringFromDate(EXDateFactory::today(EXCalendar::currentCalendar()))
            .toUpper());
    EXPECT_EQ(today->titleForHeaderInOverviewSection(0), dueToday);
    EXPECT_EQ(today->titleForHeaderInOverviewSection(1), "DUE IN 3 DAYS");
    EXPECT_EQ(today->titleForHeaderInOverviewSection(2), "NEXT TASK");
    today->overviewDidSelectScope(1);
    EXPECT_TRUE(today->showAll());
    EXPECT_EQ(today->titleForHeaderInOverviewSection(1), "ALL DUE TASKS");
    EXPECT_EQ(today->titleForHeaderInOverviewSection(2), "ALL NEXT TASKS");
    today->overviewDidSelectScope(1); // any scope button flips back
    EXPECT_FALSE(today->showAll());
    EXPECT_EQ(today->titleForHeaderInOverviewSection(2), "NEXT TASK");
    // Shows that the rows went back along with the titles. In All, section 1 holds flaggedLater,
    // later and soon; in Focus it holds just soon.
    EXPECT_EQ(today->todayTasksModel()->taskListForSection(1)->count(), 1);
}

// A row entered at a path takes its due date from the row above it. Section 0 holds yesterday and
// today, so row 1 gets yesterday's date and row 2 gets today's. Row 0 has nothing above it and
// gets none, while row 0 of section 1 gets the date of the last due row before it. Next tasks get
// no date.
TEST_F(ToolsTest, TodayDefaultDuePerRow)
{
    auto today = show<BVTasksTodayOverviewController>(
        [](BVTasksTodayOverviewController& c) { c.setShowAll(true); });
    BVTodayTasksOverviewModel* model = today->todayTasksModel();
    // The dates are read back from storage so that they match what the model loaded to the last
    // digit.
    const QDateTime yesterday = storedTask("yesterday")->due();
    const QDateTime todayDue = storedTask("today")->due();
    const QDateTime soon = storedTask("soon")->due();
    const struct {
        BVIndexPath path;
        QDateTime due;
    } cases[] = {
        {{0, 0}, {}},      {{0, 1}, yesterday}, {{0, 2}, todayDue}, {{1, 0}, todayDue},
        {{1, 1}, soon},    {{2, 0}, {}},        {{2, 1}, {}},       {{3, 0}, {}},
    };
    // Invalid QDateTime values compare equal, so an empty due in the table stands for "no date".
    // Path {3, 0} lies past the next tasks and must give no date either.
    for (const auto& c : cases) {
        EXPECT_EQ(model->defaultDueForIndexPath(c.path), c.due)
            << c.path.section() << "," << c.path.row();
        // The date offered for a path and the date of the task created there have to agree, or a
        // typed task would land in a section other than the one it was typed in.
        EXPECT_EQ(model->createTaskForIndexPath(c.path)->due(), c.due);
    }
    // Looks one row up, and just within the next tasks: {2, 1} has first above it, {2, 0} has no
    // row above, and {1, 1} has one, but in a section of due tasks.
    EXPECT_EQ(model->previousNextTaskBeforeIndexPath({2, 1})->name(), "first");
    EXPECT_EQ(model->previousNextTaskBeforeIndexPath({2, 0}), nullptr);
    EXPECT_EQ(model->previousNextTaskBeforeIndexPath({1, 1}), nullptr);
}

TEST_F(ToolsTest, AnInsertAtTheTopOfDueTodayBecomesANextTask)
{
    show<BVTasksTodayOverviewController>();
    view.takeCalls();
    // The top row of section 0 has no row above to take a date from, so the new task is undated
    // and cannot stay among the tasks due today.
    insertRow({0, 0}, "undated");
    // Finding the task by name in the database also shows that the insert was saved and not just
    // added to the list.
    const auto added = BVObjectManager::taskWithId(
        db.scalar("SELECT bv_oid FROM bv_task WHERE bv_name = 'undated'"));
    ASSERT_NE(added, nullptr);
    EXPECT_FALSE(added->due().isValid());
    const auto path = toolModel().indexPathForObjectWithId(added->oid());
    ASSERT_TRUE(path);
    EXPECT_EQ(path->section(), 2);
    // The prefix leaves the target row open, since the test is about the section. Exactly one move
    // must be reported, for the view to follow the model.
    EXPECT_EQ(view.takeCalls().filter("moveOverviewRow (0,0) (2,").size(), 1);
}

// ---- Inbox, Someday and their filter ---------------------------------------------------------

TEST_F(ToolsTest, ProjectFilterAndTitle)
{
    // Inbox and Someday share the filter and title behaviour, so the same steps run for both and
    // differ in name, status and count.
    for (bool someday : {false, true}) {
        SCOPED_TRACE(someday ? "Someday" : "Inbox");
        if (someday)
            show<BVSomedayTasksOverviewController>();
        else
            show<BVInboxTasksOverviewController>();
        const QString name = someday ? "Someday" : "Inbox";
        EXPECT_TRUE(view.takeCalls().contains("setOverviewFilterChoiceList list"));
        selectFilterProject(idle->oid());
        EXPECT_TRUE(view.takeCalls().contains("setOverviewTitle " + name + " - Idle"));
        // Creating a task does not add a row by itself: the counts at the end of the loop are
        // still those of the fixture's tasks.
        auto created = toolModel().createTaskForIndexPath({0, 0});
        EXPECT_EQ(created->projectRef(), idle->oid()) << "a task entered here belongs here";
        EXPECT_EQ(created->status(), someday ? 1 : 0);
        // Project 0 stands for no filter: the title loses its suffix and the Inbox again shows
        // both inbox and inboxIdle.
        selectFilterProject(0);
        EXPECT_TRUE(view.takeCalls().contains("setOverviewTitle " + name));
        EXPECT_EQ(toolModel().taskListForSection(0)->count(), someday ? 1 : 2);
    }
}

TEST_F(ToolsTest, AFilteredListLetsATaskMovedToAnotherProjectGo)
{
    show<BVInboxTasksOverviewController>();
    selectFilterProject(idle->oid());
    view.takeCalls();
    auto moved = storedTask("inboxIdle");
    moved->setProjectRef(active->oid());
    ASSERT_TRUE(BVObjectManager::saveTask(*moved));
    // The model is told of the change after the save. It has to check the task against the filter
    // again, not merely redraw the row.
    toolModel().didUpdateObject(*moved);
    // The whole list is compared, so a reload or a second row change would fail here as well as a
    // missing deletion.
    EXPECT_EQ(view.takeCalls(), QStringList {"deleteOverviewRows (0,0) 0"});
}

// ---- Scratchboard, Priorities, Assigned, Flagged -------------------------------------------

TEST_F(ToolsTest, ScratchboardStatusButton)
{
    auto scratch = show<BVScratchTasksOverviewController>();
    EXPECT_TRUE(scratch->showScratchItems());
    scratch->overviewAccessoryButtonTappedForRowWithIndexPath({0, 0});
    EXPECT_EQ(storedTask("scratch")->status(), BVTask::StatusCompleted);
    // The same path works again because a completed note keeps its row. The second tap therefore
    // reaches the same task and undoes the first.
    scratch->overviewAccessoryButtonTappedForRowWithIndexPath({0, 0});
    EXPECT_EQ(storedTask("scratch")->status(), BVTask::StatusScratchboard)
        << "a completed note comes back as a note, not as a task";
}

TEST_F(ToolsTest, AnInsertInTheTrivialSectionIsTrivial)
{
    auto priorities = show<BVPrioritiesOverviewController>();
    EXPECT_EQ(priorities->titleForHeaderInOverviewSection(4), "TRIVIAL");
    // Section 4 already holds soon in row 0, so the new task goes to row 1. Its priority comes
    // from the section it is typed in, here 4.
    insertRow({4, 1}, "someday maybe");
    const auto added = BVObjectManager::taskWithId(toolModel().taskListForSection(4)->taskIdAtIndex(1));
    EXPECT_EQ(added->name(), "someday maybe");
    EXPECT_EQ(added->priority(), 4);
}

// Groups are formed when the tool loads. A name that appears afterwards has no group yet, so its
// task waits in the section after the known names until the next reload gives it one.
TEST_F(ToolsTest, AssignedGroupsANewNameUnderNewlyAssigned)
{
    auto assigned = show<BVAssignedOverviewController>();
    EXPECT_EQ(assigned->titleForHeaderInOverviewSection(0), "BOB");
    EXPECT_EQ(assigned->titleForHeaderInOverviewSection(1), "NEWLY ASSIGNED");
    auto task = storedTask("first");
    task->setAssignedToName("Carla");
    ASSERT_TRUE(BVObjectManager::saveTask(*task));
    toolModel().didUpdateObject(*task);
    EXPECT_EQ(toolModel().indexPathForObjectWithId(task->oid()), BVIndexPath(1, 0));
    toolModel().reloadData();
    // The reload puts Carla's own group at section 1, which leaves section 2 as the one without a
    // name.
    EXPECT_EQ(assigned->titleForHeaderInOverviewSection(1), "CARLA");
    auto created = toolModel().createTaskForIndexPath({0, 0});
    // The new task gets the name as the tasks carry it, not the upper-case form of the header.
    EXPECT_EQ(created->assignedToName(), "Bob");
    EXPECT_EQ(created->categoryRef(), waitingForId);
    // Section 2 stands for no particular person, so a task created there starts without an
    // assignee.
    EXPECT_TRUE(toolModel().createTaskForIndexPath({2, 0})->assignedToName().isEmpty());
}

TEST_F(ToolsTest, AFlaggedTaskRedatedBeyondTheWindowStays)
{
    show<BVFlaggedTasksOverviewController>();
    EXPECT_FALSE(view.takeCalls().contains("setOverviewScopeValues 2")) << "no scope bar";
    auto task = storedTask("flagged");
    // The load puts flagged in section 2. With a due date 20 days ahead it belongs in section 1,
    // next to flaggedLater.
    task->setDue(EXDateFactory::today(EXCalendar::currentCalendar()).addDays(20));
    ASSERT_TRUE(BVObjectManager::saveTask(*task));
    toolModel().didUpdateObject(*task);
    // Checked before and after reloadData(): the update and the load choose the section
    // separately, and if they disagreed the row would jump at the next load.
    EXPECT_EQ(toolModel().indexPathForObjectWithId(task->oid())->section(), 1);
    toolModel().reloadData();
    EXPECT_EQ(toolModel().indexPathForObjectWithId(task->oid())->section(), 1)
        << "where the next load puts it";
    EXPECT_TRUE(toolModel().createTaskForIndexPath({2, 0})->flagged());
}

// ---- Search ----------------------------------------------------------------------------------

TEST_F(ToolsTest, SearchAndLeavingIt)
{
    // Is not passed to anything, but has to exist before the search is left, because it records
    // the request to switch tools.
    RecordingApplicationDelegate application;
    auto search = show<BVSearchTasksOverviewController>();
    EXPECT_TRUE(view.takeCalls().contains("showOverviewSearchBar"));
    // Started after show, so queries made while the tool appears do not count against the empty
    // search.
    SqlTrace trace(db.broker->session());
    search->overviewDidSearchForString("");
    EXPECT_EQ(trace.count("SELECT"), 0) << "an empty search queries nothing";
    EXPECT_EQ(toolModel().countAllObjects(), 0);
    search->overviewDidSelectSearchCategoryAtIndex(1);
    search->overviewDidSearchForString("fir");
    EXPECT_EQ(placed(), QStringList {"first=0"});
    // The category is chosen before the text, and running a search must not reset it.
    EXPECT_EQ(search->searchTasksModel()->searchCategory(), 1);
    search->overviewDidClearSearch();
    EXPECT_EQ(toolModel().countAllObjects(), 0);
    search->overviewDidExitSearch();
    EXPECT_EQ(application.calls, QStringList {"switchToPreviouslyActiveTool"});
    view.takeCalls();
    // Leaving the search and hiding its bar are separate steps: the bar goes when the tool
    // disappears. The calls before this are dropped so that the exact comparison sees that step
    // alone.
    search->overviewWillDisappear();
    EXPECT_EQ(view.takeCalls(), QStringList {"hideOverviewSearchBar"});
}

TEST_F(ToolsTest, TheFirstKeyOfASearchFindsTheFirstTasksAlreadyReadOnceTheSearchIsShown)
{
    for (int i = 0; i < 30; ++i)
        addTask(QStringLiteral("pack %1").arg(i), 2, active->oid());
    // Started before show, unlike in the test above, because the wait below looks for statements
    // that follow from showing the tool.
    SqlTrace trace(db.broker->session());
    auto search = show<BVSearchTasksOverviewController>();
    // Copied while idle, after the screen is drawn.
    ASSERT_TRUE(runEventLoopUntil([&] { return trace.count("INSERT INTO 'temp'.") > 0; }));
    // Drops the inserts of the idle copy, so that the count after the search covers the search
    // alone.
    trace.clear();
    search->overviewDidSearchForString("pa");
    EXPECT_EQ(trace.count("INSERT INTO 'temp'."), 0) << qPrintable(trace.statements().join('\n'));
    EXPECT_TRUE(search->searchTasksModel()->searchResultsComplete());
    const BVTaskList* shown = search->searchTasksModel()->searchResultTasks();
    ASSERT_TRUE(shown);
    // Vector equality checks the order too: the quick path has to give the same rows in the same
    // sequence as the full query.
    EXPECT_EQ(shown->taskIds(), BVObjectManager::allTasksMatching("pa", 0).taskIds());
}

// A broad search answers in two steps: the first kFirstResultRows rows at once, then the whole
// list from a background read after a pause. The parts below check the prefix, a second key within
// the pause, a change during the read, a narrow search, and clearing before the second step.
TEST_F(ToolsTest, ABroadSearchShowsItsFirstRowsAtOnceAndTheRestOnceTypingPauses)
{
    BVObjectManager::setSearchSortedMatchesLimit(0); // this small world walks as a large one does
    const int64_t first = BVSearchTasksOverviewModel::kFirstResultRows;
    // Twenty tasks more than the first step shows, so the results cannot be complete at once. The
    // dates vary, too: number 8 is due tomorrow (8 % 7 = 1) and number 9 has none.
    for (int64_t i = 0; i < first + 20; ++i)
        addTask(QStringLiteral("pack %1").arg(i), i % 3 == 0 ? 4 : 2, active->oid(),
                i % 4 == 0 ? EXDateFactory::today(EXCalendar::currentCalendar()).addDays(i % 7)
                           : QDateTime());
    auto search = show<BVSearchTasksOverviewController>();
    BVSearchTasksOverviewModel& model = *search->searchTasksModel();
    // Gives an empty vector while there is no list, so the waiting conditions below can call it at
    // any moment.
    const auto ids = [](const BVTaskList* list) {
        return list ? list->taskIds() : std::vector<int64_t>();
    };

    search->overviewDidSearchForString("pa");
    // The event loop does not run between the two calls, so the second step of "pa" is still
    // pending and has to be dropped in favour of "pac".
    search->overviewDidSearchForString("pac"); // the next key, before typing pauses
    const std::vector<int64_t> whole = BVObjectManager::allTasksMatching("pac", 0).taskIds();
    // Makes sure the prefix taken below exists and is shorter than the whole.
    ASSERT_EQ(int64_t(whole.size()), first + 20);
    EXPECT_FALSE(model.searchResultsComplete());
    EXPECT_EQ(ids(model.searchResultTasks()),
              std::vector<int64_t>(whole.begin(), whole.begin() + first))
        << "the first rows of the whole results";
    view.takeCalls();
    ASSERT_TRUE(runEventLoopUntil([&] { return model.searchResultsComplete(); }));
    EXPECT_EQ(ids(model.searchResultTasks()), whole);
    // A second reload here would mean that the dropped "pa" had been completed as well.
    EXPECT_EQ(view.takeCalls(), QStringList {"reloadOverviewData"})
        << "one reload, for the last text";

    // A task changed while the rest is read (on its own thread): the results shown are those
    // after the change.
    std::promise<void> reached, released;
    std::atomic<bool> held {false};
    // Holds the first background read until released is set. The captured future is shared because
    // std::function needs a copyable callable, which a plain std::future would prevent.
    BVObjectManager::setBackgroundReadHookForTesting(
        [&reached, &held, future = released.get_future().share()] {
            // exchange returns false just for the first caller. Later reads pass straight through,
            // which also keeps set_value from being called twice on one promise; that would throw.
            if (!held.exchange(true)) {
                reached.set_value();
                future.wait();
            }
        });
    search->overviewDidSearchForString("pa");
    search->overviewDidSearchForString("pac");
    EXPECT_FALSE(model.searchResultsComplete());
    auto reading = reached.get_future();
    // Polls with a zero wait while the event loop runs. Blocking on the future here would stop the
    // loop that has to start the read, and the test would hang.
    ASSERT_TRUE(runEventLoopUntil([&reading] {
        return reading.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    // Added while the reader is held, so the change falls between the start of the read and its
    // delivery.
    addTask(QStringLiteral("pack late"), 2, active->oid());
    released.set_value();
    // Completion alone is not enough to wait for; the count must also include the late task, one
    // more than whole.
    ASSERT_TRUE(runEventLoopUntil([&] {
        return model.searchResultsComplete()
            && ids(model.searchResultTasks()).size() == whole.size() + 1;
    }));
    // Removed before the test goes on, since the hook refers to local variables that end with the
    // test.
    BVObjectManager::setBackgroundReadHookForTesting({});
    EXPECT_EQ(ids(model.searchResultTasks()),
              BVObjectManager::allTasksMatching("pac", 0).taskIds());

    search->overviewDidSearchForString("pack 11"); // few matches: all of them at once
    EXPECT_TRUE(model.searchResultsComplete());
    EXPECT_EQ(ids(model.searchResultTasks()),
              BVObjectManager::allTasksMatching("pack 11", 0).taskIds());
    search->overviewDidSearchForString("pack");
    search->overviewDidClearSearch(); // a search left before its rest came loads nothing more
    // Twice the completion delay gives a timer left over from "pack" ample time to fire. The list
    // must still be empty afterwards.
    runEventLoopFor(2 * BVSearchTasksOverviewModel::kCompletionDelayMs);
    EXPECT_EQ(toolModel().countAllObjects(), 0);
}

// ---- Archive ---------------------------------------------------------------------------------

class TintingImageManager : public RecordingImageManager {
public:
    // Records the request and returns an image named after both parts, such as
    // "icon-trash-t/TintInverted", so that no real icon is needed.
    std::shared_ptr<BVImage> tintedImageWithName(const QString& name,
                                                 const QString& color) override
    {
        tinted.append(name + '/' + color);
        return std::make_shared<BVImage>(name + '/' + color);
    }
    // Requests in the order they came; the test compares that order as well.
    QStringList tinted;
};

TEST_F(ToolsTest, ArchiveScopesAndTheProjectsStatus)
{
    auto tinting = std::make_shared<TintingImageManager>();
    // Set before the Archive is shown, because the scope icons are tinted while it appears.
    BVImageManager::setInstance(tinting);
    auto archive = show<BVArchiveTasksOverviewController>();
    // Three scopes with a default and an inverted icon each give six requests, in scope order.
    EXPECT_EQ(tinting->tinted,
              QStringList({"icon-completed-t/TintDefault", "icon-completed-t/TintInverted",
                           "icon-cancelled-t/TintDefault", "icon-cancelled-t/TintInverted",
                           "icon-trash-t/TintDefault", "icon-trash-t/TintInverted"}));
    const QStringList loaded = view.takeCalls();
    EXPECT_TRUE(loaded.contains("setOverviewScopeValues 3"));
    EXPECT_TRUE(loaded.contains("setOverviewHighlightedIconsForScopeValues 3"));
    archive->configureOverviewCell(&cell({0, 0}), {0, 0});
    EXPECT_TRUE(cell({0, 0}).showStatusChanged);

    // The Trash: restoring a task takes its row away once the delay passed.
    archive->overviewDidSelectScope(2);
    view.takeCalls();
    archive->overviewAccessoryButtonTappedForRowWithIndexPath({0, 0});
    // The trash holds a single task, so an empty list means that its row has gone. The wait is
    // needed because the removal comes through the event loop.
    ASSERT_TRUE(runEventLoopUntil([&] { return toolModel().countAllObjects() == 0; }));
    EXPECT_EQ(storedTask("trash")->status(), BVTask::StatusActionable);

    // An active project with open tasks asks before it completes.
    archive->overviewDidSelectScope(0);
    selectFilterProject(active->oid(), true);
    const QStringList filtered = view.takeCalls();
    EXPECT_TRUE(filtered.contains("setOverviewTitle Archive - Active"));
    EXPECT_TRUE(filtered.contains("setOverviewStatusIcon TaskListHeaderStatusInProgress"));
    // With open tasks left, selecting the icon changes nothing yet; it asks through sheet 7.
    archive->overviewStatusIconSelected();
    EXPECT_EQ(view.takeCalls().filter("showConfirmationSheet 7").size(), 1);
    // Plays the user's confirming answer, button 1 on sheet 7. That completes the project and its
    // open tasks, first among them.
    archive->confirmationSheet(7, 1);
    EXPECT_EQ(BVObjectManager::projectWithId(active->oid())->status(), 2);
    EXPECT_EQ(storedTask("first")->status(), BVTask::StatusCompleted);
    // No reload is asked for here: the Archive has to take in the newly completed tasks by itself.
    EXPECT_TRUE(placed().contains("first=0")) << "its completed tasks show in the Archive";
}

// ---- A morning -----------------------------------------------------------------------------

TEST_F(ToolsTest, AMorningWithToday)
{
    // Today appears with what is due and the next task of each active project.
    auto today = show<BVTasksTodayOverviewController>();
    EXPECT_EQ(placed(), QStringList({"first=2", "flagged=2", "soon=1", "today=0", "yesterday=0"}));
    view.takeCalls();

    // Yesterday's task is done: two clicks on its status button, and it leaves a moment later.
    const BVIndexPath overdue = *toolModel().indexPathForObjectWithId(tasks["yesterday"]->oid());
    // The path is looked up once and used for both clicks, which works because the row stays where
    // it is between them.
    today->overviewAccessoryButtonTappedForRowWithIndexPath(overdue);
    today->overviewAccessoryButtonTappedForRowWithIndexPath(overdue);
    EXPECT_EQ(view.takeCalls(),
              QStringList({"reloadOverviewRows (0,0) 5", "reloadOverviewRows (0,0) 5"}));
    EXPECT_TRUE(placed().contains("yesterday=0")) << "the row changes in place first";
    // The removal is delayed, so it has to be awaited; checking at once would still find the row,
    // as the line above shows.
    ASSERT_TRUE(runEventLoopUntil([&] { return !placed().contains("yesterday=0"); }));
    EXPECT_EQ(storedTask("yesterday")->status(), BVTask::StatusCompleted);

    // A new task typed in place among the next tasks.
    insertRow({2, 1}, "water the plants");
    const int64_t typed = db.scalar("SELECT bv_oid FROM bv_task WHERE bv_name = 'water the plants'");
    // Stops the test if the typed task was not stored, before its id is used to look up a path.
    ASSERT_GT(typed, 0);
    EXPECT_EQ(toolModel().indexPathForObjectWithId(typed)->section(), 2);

    // All: the later tasks appear.
    today->overviewDidSelectScope(1);
    // Read once after the switch. Neither later nor second was in the list at the start, so their
    // presence comes from the change of scope.
    const QStringList all = placed();
    EXPECT_TRUE(all.contains("later=1"));
    EXPECT_TRUE(all.contains("second=2"));
}

} // namespace
