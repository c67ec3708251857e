// The task-list controller's sheets: what each confirmation answer does, the add sheets, the
// project status in the title bar and tasks sent by e-mail.
#include "TaskListFixture.h"

#include "overview/BVCategoryDetailController.h"
#include "overview/BVChecklistDetailController.h"
#include "overview/BVQuickEntryDetailController.h"

#include "model/BVEmailManager.h"
#include "values/EXURLParser.h"

namespace {

// Checks the sheets the task-list controller opens and what it does with the answers, along with
// the project status in the title bar and tasks sent by e-mail. The fixture replaces the sync
// hooks and the URL opener with recorders, so an answer resets no sync and a mail only leaves its
// link behind. Tests call the controller directly with a sheet number and a button number, then
// compare the view's recorded calls, the recorded hooks and the stored tasks. Reading the view's
// calls with takeCalls also empties them, so an expectation covers what happened since the
// previous one.
class TaskListSheets : public TaskListTest {
protected:
    void SetUp() override
    {
        TaskListTest::SetUp();
        // The hooks are told apart by position alone: reset, pause, resume, cancel, stop. The base
        // TearDown takes them out again, as they point into this fixture.
        BVBaseTasksOverviewController::setSyncHooks({
            [this] {
                hookCalls.append("reset");
                return true;
            },
            [this] { hookCalls.append("pause"); },
            [this] { hookCalls.append("resume"); },
            [this] { hookCalls.append("cancel"); },
            [this] { hookCalls.append("stop"); },
        });
        platform::setUrlOpenerForTesting([this](const QUrl& url) {
            // Fully encoded, so the percent escapes stay in the text and the mail test can compare
            // them.
            opened.append(url.toString(QUrl::FullyEncoded));
            return true;
        });
    }

    // One list for all hooks, so their order is checked as well as their number.
    QStringList hookCalls;
    QStringList opened;
    // Not handed to anything: creating it is enough for the controller's calls to the application
    // to be recorded here.
    RecordingApplicationDelegate application;
};

TEST_F(TaskListSheets, OpenersShowTheirTexts)
{
    showList({});
    // The expected text reads sheet number, title, message, confirming button, cancelling button.
    // The number is the one that comes back with the answer.
    const std::pair<void (BVBaseTasksOverviewController::*)(), const char*> openers[] = {
        {&BVBaseTasksOverviewController::openConvertConfirmationSheet,
         "1|Convert to Project|The selected task becomes a project with its name, priority, "
         "due date, category and notes. The task itself is removed.|Convert|Cancel"},
        {&BVBaseTasksOverviewController::openClearRepositoryConfirmationSheet,
         "2|Clear All Data|Every task, project and category is deleted and syncing starts "
         "anew. This cannot be undone.|Clear|Cancel"},
        {&BVBaseTasksOverviewController::openResetSyncingConfirmationSheet,
         "3|Reset Syncing|Every paired device is forgotten and the next sync starts anew.|Reset|"
         "Cancel"},
        {&BVBaseTasksOverviewController::openDeleteAllCompletedConfirmationSheet,
         "4|Delete All Completed Tasks|Every completed task is moved to the Trash.|Delete|Cancel"},
        {&BVBaseTasksOverviewController::openDeleteAllCancelledConfirmationSheet,
         "5|Delete All Cancelled Tasks|Every cancelled task is moved to the Trash.|Delete|Cancel"},
        {&BVBaseTasksOverviewController::openEmptyTrashConfirmationSheet,
         "6|Empty Trash|Every task in the Trash is deleted for good. This cannot be undone.|"
         "Empty Trash|Cancel"},
    };
    for (const auto& [open, shown] : openers) {
        (controller.get()->*open)();
        EXPECT_EQ(view.takeCalls(),
                  QStringList {QStringLiteral("showConfirmationSheet ") + QString::fromUtf8(shown)});
    }
    // Checked after all six openers, so it also shows that the other four leave syncing alone.
    EXPECT_EQ(hookCalls, QStringList({"pause", "pause"})) << "sheets 2 and 3 pause auto-sync";
}

// Button 1 confirms and button 0 cancels. Cancelling sheet 2 or 3 resumes the syncing that opening
// it paused, while confirming goes through reset, cancel and stop with no resume.
TEST_F(TaskListSheets, Answers)
{
    struct Case {
        int64_t sheet;
        int64_t button;
        QStringList hooks;
        bool reloadsActiveOverview;
        QList<int64_t> statusesAfter; // of the completed, cancelled and trashed task; -9 gone
    };
    // Confirming sheet 2 leaves the three tasks as they are here, since the reset hook is only a
    // recorder. Sheet 4 turns the completed task from 4 to 6, sheet 5 the cancelled one from 5 to
    // 6, and sheet 6 removes the one already at 6. Sheet 8 is none of these, and its answer
    // changes nothing.
    const Case cases[] = {
        {2, 0, {"resume"}, false, {4, 5, 6}},
        {2, 1, {"reset", "cancel", "stop"}, true, {4, 5, 6}},
        {3, 0, {"resume"}, false, {4, 5, 6}},
        {3, 1, {"reset", "cancel", "stop"}, false, {4, 5, 6}},
        {4, 0, {}, false, {4, 5, 6}},
        {4, 1, {}, true, {6, 5, 6}},
        {5, 1, {}, true, {4, 6, 6}},
        {6, 0, {}, false, {4, 5, 6}},
        {6, 1, {}, true, {4, 5, -9}},
        {8, 1, {}, false, {4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("sheet %1 button %2").arg(c.sheet).arg(c.button).toStdString());
        const std::vector<std::shared_ptr<BVTask>> tasks {addTask("done", 4), addTask("off", 5),
                                                          addTask("bin", 6)};
        // The list stays empty: these commands work on the stored tasks and not on the rows shown.
        showList({});
        hookCalls.clear();
        application.calls.clear();
        // The counter runs on through the whole test, so each case compares with its own starting
        // value.
        const int updates = badges->updates;
        controller->confirmationSheet(c.sheet, c.button);
        EXPECT_EQ(hookCalls, c.hooks);
        EXPECT_EQ(application.calls, c.reloadsActiveOverview ? QStringList {"reloadActiveOverview"}
                                                             : QStringList {});
        EXPECT_EQ(badges->updates, updates + (c.reloadsActiveOverview ? 1 : 0));
        QList<int64_t> statuses;
        for (const auto& task : tasks) {
            auto now = stored(task);
            statuses.append(now ? now->status() : -9);
        }
        EXPECT_EQ(statuses, c.statusesAfter);
        // Removes what the case left behind, so the next one starts with just its own three tasks.
        for (const auto& task : tasks)
            if (auto now = stored(task))
                BVObjectManager::deleteTask(*now);
    }
}

TEST_F(TaskListSheets, ConvertTheSelectedTask)
{
    auto a = addTask("Renovate");
    showList({a});
    controller->confirmationSheet(1, 1);
    EXPECT_NE(stored(a), nullptr) << "no row selected: nothing happens";
    // The sheet doesn't carry the task. The answer takes whichever row is selected at that moment.
    view.selectedRow = BVIndexPath(0, 0);
    controller->confirmationSheet(1, 0);
    EXPECT_NE(stored(a), nullptr);
    controller->confirmationSheet(1, 1);
    EXPECT_EQ(stored(a), nullptr);
    // The project must exist once the task is gone, or the conversion would have lost the entry.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM bv_project WHERE bv_name = 'Renovate'"), 1);
    EXPECT_TRUE(view.takeCalls().contains("reloadOverviewData"));
    // Three answers were given, but only the one that converted a task updates the badge.
    EXPECT_EQ(badges->updates, 1);
}

TEST_F(TaskListSheets, AddSheets)
{
    showList({});
    controller->openQuickEntrySheetWithNotes("from the clipboard");
    EXPECT_EQ(controller->quickEntryDetailController()->task()->status(), BVTask::StatusInbox);
    EXPECT_EQ(controller->quickEntryDetailController()->task()->notes(), "from the clipboard");
    controller->openQuickEntrySheet();
    // Each opening starts from a new task, so the notes of the previous entry don't come back.
    EXPECT_TRUE(controller->quickEntryDetailController()->task()->notes().isEmpty());
    controller->openNewProjectSheet();
    EXPECT_EQ(controller->projectDetailController()->delegate(), controller.get());
    // Id 0 marks a project that isn't stored yet.
    EXPECT_EQ(controller->projectDetailController()->project()->oid(), 0);
    controller->openNewCategorySheet();
    controller->openSaveAsChecklistSheet();
    // A checklist is a project with status 9.
    EXPECT_EQ(controller->checklistDetailController()->project()->status(), 9);
    EXPECT_EQ(view.takeCalls(), QStringList({"showQuickEntry", "showQuickEntry",
                                             "showDetail 480x480", "showDetail 480x480",
                                             "showDetail 480x480"}));
}

// ---- Project in the title bar --------------------------------------------------------------

TEST_F(TaskListSheets, ProjectTitleStatusIconAndOverdueOverlay)
{
    showList({});
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const struct {
        int64_t type;
        int64_t status;
        QDateTime due;
        QStringList calls;
    } cases[] = {
        {0, 1, {}, {"setOverviewStatusIcon null", "setOverviewStatusOverlayIcon null"}},
        {1, 0, {}, {"setOverviewStatusIcon TaskListHeaderStatusActionable",
                    "setOverviewStatusOverlayIcon null"}},
        {1, 1, now.addDays(-2), {"setOverviewStatusIcon TaskListHeaderStatusInProgress",
                                 "setOverviewStatusOverlayIcon TaskListHeaderStatusOverdueOverlay"}},
        {1, 2, now, {"setOverviewStatusIcon TaskListHeaderStatusCompleted",
                     "setOverviewStatusOverlayIcon null"}},
        {1, 3, now.addDays(3), {"setOverviewStatusIcon TaskListHeaderStatusCancelled",
                                "setOverviewStatusOverlayIcon null"}},
        {1, 9, {}, {"setOverviewStatusOverlayIcon null"}},
    };
    for (const auto& c : cases) {
        auto project = std::make_shared<BVProject>();
        project->setType(c.type);
        project->setStatus(c.status);
        project->setDue(c.due);
        controller->setOverviewProjectTitleAndStatus(project);
        // The title comes first and the status update last in every case. Only the icon calls
        // between them differ.
        QStringList expected {"setOverviewTitle"};
        expected += c.calls;
        expected.append("updateOverviewStatus");
        EXPECT_EQ(view.takeCalls(), expected) << c.type << " " << c.status;
    }
    // Without a project both icons are cleared, so none is left over from the project shown
    // before.
    controller->setOverviewProjectTitleAndStatus(nullptr);
    EXPECT_EQ(view.takeCalls(),
              QStringList({"setOverviewTitle", "setOverviewStatusIcon null",
                           "setOverviewStatusOverlayIcon null", "updateOverviewStatus"}));
}

TEST_F(TaskListSheets, CompletingAnActiveProjectWithOpenTasksAsksFirst)
{
    auto project = addProject("Move");
    project->setStatus(1);
    ASSERT_TRUE(BVObjectManager::saveProject(*project));
    // Status 2 is an open task here, while for a project 2 means completed: the two number their
    // statuses differently.
    auto open = addTask("pack", 2, project->oid());
    showList({open});
    controller->advanceOverviewProjectStatusWithConfirmation(project);
    EXPECT_EQ(view.takeCalls(),
              QStringList {"showConfirmationSheet 7|Complete Project|The project still has open "
                           "tasks. Completing it completes them too.|OK|Cancel"});
    // Asking alone changes nothing. The status moves only when the answer comes in.
    EXPECT_EQ(BVObjectManager::projectWithId(project->oid())->status(), 1);
    controller->handleAdvanceOverviewProjectStatusConfirmation(project, 0);
    EXPECT_EQ(BVObjectManager::projectWithId(project->oid())->status(), 1);
    controller->handleAdvanceOverviewProjectStatusConfirmation(project, 1);
    // Confirming completes the open task along with the project, which goes from 1 to 2.
    EXPECT_EQ(stored(open)->status(), BVTask::StatusCompleted);
    EXPECT_EQ(BVObjectManager::projectWithId(project->oid())->status(), 2);
    // Without open tasks the status moves on at once: completed goes back to not started.
    view.takeCalls();
    controller->advanceOverviewProjectStatusWithConfirmation(project);
    EXPECT_EQ(BVObjectManager::projectWithId(project->oid())->status(), 0);
    EXPECT_FALSE(view.takeCalls().join(' ').contains("showConfirmationSheet"));
    auto miscellaneous = BVObjectManager::projectWithId(miscellaneousId);
    // The miscellaneous project keeps its status, whatever it is.
    controller->advanceOverviewProjectStatus(miscellaneous);
    EXPECT_EQ(BVObjectManager::projectWithId(miscellaneousId)->status(),
              miscellaneous->status());
}

// ---- E-mail --------------------------------------------------------------------------------

QString link(const QString& subject, const QString& body)
{
    // Subject and body are encoded separately, before they are joined. Otherwise the & in a task
    // name would end the subject early.
    return QStringLiteral("mailto:?SUBJECT=") + EXURLParser::percentEncodeParameter(subject)
        + QStringLiteral("&BODY=") + EXURLParser::percentEncodeParameter(body);
}

TEST_F(TaskListSheets, MailOneRowOrSeveral)
{
    auto a = addTask("Buy paint & brushes");
    a->setNotes("white, 2 l");
    ASSERT_TRUE(BVObjectManager::saveTask(*a));
    auto b = addTask("Call Ann");
    showList({a, b});
    // The insert row takes place 1 and pushes the second task down to row 2.
    controller->overviewInsertPlaceholderRowAtIndexPath({0, 1});
    controller->emailTaskDetailsForRow({0, 1});
    EXPECT_TRUE(opened.isEmpty()) << "the insert row holds no task to send";
    controller->emailTaskDetailsForRow({0, 0});
    // The rows are passed from last to first with the insert row among them. The mail still lists
    // the tasks in list order and leaves the insert row out.
    controller->emailTaskDetailsForRows({{0, 2}, {0, 1}, {0, 0}}, "Weekend");
    ASSERT_EQ(opened.size(), 2);
    // Spelled out by hand, because link() uses the encoder itself and couldn't show a mistake in
    // it.
    EXPECT_TRUE(opened[0].startsWith("mailto:?SUBJECT=Brivanta%3A%20Buy%20paint%20%26%20brushes"))
        << qPrintable(opened[0]);
    EXPECT_EQ(opened[0], link("Brivanta: Buy paint & brushes",
                              BVEmailManager::emailBodyForTaskWithName(a->name(), a->notes())));
    EXPECT_EQ(opened[1],
              link("Brivanta: Weekend",
                   BVEmailManager::emailBodyHeadForContext("Weekend")
                       + BVEmailManager::emailBodyPartForTaskWithName(a->name(), a->notes())
                       + BVEmailManager::emailBodyPartForTaskWithName(b->name(), QString())));
}

} // namespace
