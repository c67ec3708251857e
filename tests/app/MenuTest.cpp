// The main menu headless: which items are enabled in which state, what each command reaches,
// the checklist submenu after changes and wipes, and the backup command's failures.
#include "ApplicationFixture.h"
#include "EventLoop.h"
#include "LogCapture.h"
#include "RecordingOverview.h"

#include "app/BVMainWindow.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVObjectList.h"
#include "model/BVProjectList.h"
#include "model/BVSchemaManager.h"
#include "model/BVTask.h"
#include "overview/BVBaseTasksOverviewController.h"
#include "overview/BVProjectsOverviewModel.h"
#include "overview/BVTasksByProjectOverviewController.h"
#include "overview/BVTasksOverviewModel.h"
#include "platform/Alert.h"
#include "platform/DesktopServices.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace {

using T = BVBrivantaTools;

// Wakes the application before each test and reads its state back through the delegate and the
// active tool. The helpers look everything up again at each call, so a test can compare the lists
// and menus before and after a command.
class MenuTest : public ApplicationFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since awake() needs what it sets up. A failed assertion
        // here keeps the test's body from running.
        ApplicationFixture::SetUp();
        ASSERT_TRUE(awake());
    }

    // Null when the active tool's controller is not a task list. The pointer is borrowed from the
    // tool on screen, so ask again after switching tools instead of keeping it.
    BVBaseTasksOverviewController* tasks()
    {
        return dynamic_cast<BVBaseTasksOverviewController*>(
            BVToolManager::activeTool()->overviewController().get());
    }
    bool enabled(const char* name)
    {
        // A name that matches no item fails the test as well as counting as disabled; otherwise a
        // misspelt name would pass wherever a disabled item is expected.
        const auto item = delegate->menuItem(QLatin1String(name));
        EXPECT_TRUE(item) << name;
        return item && delegate->validateMenuItem(item.get());
    }
    static std::shared_ptr<BVTask>
    addTask(const QString& name, int64_t status = 0, int64_t project = 0)
    {
        auto task = BVObjectManager::newTask();
        task->setName(name);
        task->setStatus(status);
        // Zero stands for no project, and the reference is then left as newTask() made it.
        if (project)
            task->setProjectRef(project);
        EXPECT_TRUE(BVObjectManager::addTask(*task));
        return task;
    }
    static std::shared_ptr<BVProject> addProject(const QString& name, int64_t status)
    {
        auto project = BVObjectManager::newProject();
        project->setName(name);
        project->setStatus(status);
        EXPECT_TRUE(BVObjectManager::addProject(*project));
        return project;
    }
    // The titles of the checklist submenu.
    QStringList checklistTitles() const
    {
        QStringList titles;
        // Read from the platform menu behind the item, not from a QMenu, so the titles are there
        // without the window having been painted.
        const auto holder = delegate->menuItem(QStringLiteral("pasteFromChecklistMenuItem"));
        for (const auto& item : holder->submenu()->items())
            titles << item->title();
        return titles;
    }
    // The menus of the menu bar, in order.
    QList<QMenu*> barMenus() const
    {
        QList<QMenu*> menus;
        for (QAction* action : delegate->window()->menuBar()->actions())
            menus << action->menu();
        return menus;
    }
    // An action without a menu counts as not filled. A bar with no menus at all would count as
    // filled, so the tests check the number or the titles of the menus separately.
    bool everyMenuFilled() const
    {
        const QList<QMenu*> menus = barMenus();
        return std::all_of(menus.begin(), menus.end(),
                           [](QMenu* menu) { return menu && !menu->actions().isEmpty(); });
    }
    // The task names of the active list, in row order.
    QStringList listed()
    {
        // Goes section by section, then row by row, and leaves out rows that hold no task, so the
        // result can be shorter than the number of rows. The active tool must be a task list, as
        // tasks() is not checked here.
        QStringList names;
        BVTasksOverviewModel* model = tasks()->tasksModel();
        for (int64_t s = 0; s < model->countSections(); ++s)
            for (int64_t r = 0; r < model->objectListForSection(s)->count(); ++r)
                if (const auto task = model->taskAtIndexPath(BVIndexPath(s, r)))
                    names << task->name();
        return names;
    }
};

} // namespace

TEST_F(MenuTest, TheMenusItemsAreMadeAfterTheFirstPaintOrAsAMenuOpensBeforeIt)
{
    // Only the titles are in the first picture: the items wait for it.
    const QList<QMenu*> menus = barMenus();
    // Fatal, because the menus are reached by position below.
    ASSERT_EQ(menus.size(), 5);
    for (QMenu* menu : menus)
        EXPECT_TRUE(menu->actions().isEmpty()) << qPrintable(menu->title());
    // A menu opened before that shows its items, and keeps them (the same actions) when the
    // others are filled after the paint.
    QMenu* edit = menus.at(1);
    // Sends the signal a QMenu gives just before it opens, so the menu is filled without a popup
    // on screen.
    emit edit->aboutToShow();
    const QList<QAction*> editItems = edit->actions();
    ASSERT_FALSE(editItems.isEmpty());
    EXPECT_TRUE(menus.at(0)->actions().isEmpty());
    delegate->window()->show();
    // Showing the window only asks for a paint. The event loop has to run for the paint to happen
    // and for the remaining menus to be filled after it.
    ASSERT_TRUE(runEventLoopUntil([&] { return everyMenuFilled(); }, 10000));
    // Compares pointers: a menu filled a second time would hold new actions with the same titles,
    // and would fail here.
    EXPECT_EQ(edit->actions(), editItems);
    // Menus made again once the window was painted are filled at once.
    delegate->window()->rebuildMenuBar();
    // No event loop runs in between, so the items must be there by the time rebuildMenuBar()
    // returns. The menus are fetched anew, as the list from the start may no longer be the bar's.
    EXPECT_TRUE(everyMenuFilled());
}

// Each case arranges one state, asks the delegate about the same thirteen items, and compares the
// names of the enabled ones with the full expected set. An item wrongly enabled therefore fails
// just as one wrongly disabled does.
TEST_F(MenuTest, ItemsAreEnabledOnlyWhereTheirCommandsCanAct)
{
    addTask(QStringLiteral("Buy milk"));
    const auto garden = addProject(QStringLiteral("Garden"), 1);
    bool syncing = false;
    // The seam reads the local variable by reference, so a case starts a sync simply by setting
    // it.
    delegate->seams().syncInProgress = [&] { return syncing; };
    delegate->seams().showPreferences = [] {};
    const QStringList checked = {"preferencesMenuItem",
                                 "clearRepositoryMenuItem",
                                 "resetSyncingMenuItem",
                                 "newTaskMenuItem",
                                 "goToInsertRowMenuItem",
                                 "markAsFlaggedMenuItem",
                                 "showProjectChooserMenuItem",
                                 "showInformationMenuItem",
                                 "convertToProjectMenuItem",
                                 "saveAsChecklistMenuItem",
                                 "sendViaEmailMenuItem",
                                 "pasteFromChecklistMenuItem",
                                 "findMenuItem"};
    // What stays enabled in a list that cannot be edited. A sync in progress still takes three of
    // these four away, leaving only Find.
    const QStringList always = {"preferencesMenuItem", "clearRepositoryMenuItem",
                                "resetSyncingMenuItem", "findMenuItem"};
    const QStringList listTools = always + QStringList {"newTaskMenuItem", "goToInsertRowMenuItem"};
    const QStringList taskCommands
        = {"markAsFlaggedMenuItem",    "showProjectChooserMenuItem", "showInformationMenuItem",
           "convertToProjectMenuItem", "saveAsChecklistMenuItem",    "sendViaEmailMenuItem"};
    struct Case {
        const char* state;
        std::function<void()> arrange;
        QStringList enabled;
    };
    // The order matters for the last case: its checklist stays in the submenu, and the cases
    // before it expect the paste item to be disabled. With a task selected, for example, 6 list
    // tools and 6 task commands make 12 of the 13 names.
    const Case cases[] = {
        {"Inbox, nothing selected", [&] { showRecording(T::inboxIdentifier()); }, listTools},
        {"a client sync in progress",
         [&] {
             showRecording(T::inboxIdentifier());
             syncing = true;
         },
         QStringList {"findMenuItem", "newTaskMenuItem", "goToInsertRowMenuItem"}},
        {"no preferences window to open",
         [&] {
             // The pattern keeps the names that do not begin with "preferences", which leaves 5 of
             // the 6 list tools.
             showRecording(T::inboxIdentifier());
             delegate->seams().showPreferences = nullptr;
         },
         QStringList(listTools).filter(QRegularExpression("^(?!preferences)"))},
        {"a list that cannot be edited",
         [&] {
             showRecording(T::inboxIdentifier());
             // The flag belongs to the controller, which may outlive this case; the end of the
             // loop sets it back.
             tasks()->setEditable(false);
         },
         always},
        {"Inbox, a task selected",
         [&] {
             RecordingOverview& view = showRecording(T::inboxIdentifier());
             // The recording screen has no real selection. The single row and the set of rows are
             // separate fields, and both are filled so that they agree.
             view.selectedRow = BVIndexPath(0, 0);
             view.selectedRows = {BVIndexPath(0, 0)};
         },
         listTools + taskCommands},
        {"Inbox, the inline-entry row selected",
         [&] {
             RecordingOverview& view = showRecording(T::inboxIdentifier());
             // The placeholder goes in at the first row, so the path selected next points to it
             // and no longer to "Buy milk".
             tasks()->overviewInsertPlaceholderRowAtIndexPath(BVIndexPath(0, 0));
             view.selectedRow = BVIndexPath(0, 0);
             view.selectedRows = {BVIndexPath(0, 0)};
         },
         listTools},
        {"Projects, a project selected",
         [&] {
             RecordingOverview& view = showRecording(T::projectsIdentifier());
             auto* projects = dynamic_cast<BVTasksByProjectOverviewController*>(tasks());
             // The row is looked up by the project's id, so the case does not depend on where the
             // list sorts "Garden".
             view.selectedNavigation
                 = BVIndexPath(0,
                               projects->projectsModel()->projectsAndNextTasks()->indexForProjectId(
                                   garden->oid()));
         },
         listTools
             + QStringList {"showInformationMenuItem", "saveAsChecklistMenuItem",
                            "sendViaEmailMenuItem"}},
        {"a checklist to paste",
         [&] {
             showRecording(T::inboxIdentifier());
             auto packing = addProject(QStringLiteral("Packing"), 9);
             // Adding the project to the repository is one step and telling the menu about it
             // another; here the delegate is told directly, without rebuilding the whole submenu.
             delegate->cacheMenuItemForInsertedChecklist(*packing);
         },
         listTools + QStringList {"pasteFromChecklistMenuItem"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Undoes what the previous case may have changed, and has to come before arrange(), which
        // sets the state anew.
        syncing = false;
        delegate->seams().showPreferences = [] {};
        c.arrange();
        QStringList result;
        for (const QString& name : checked)
            if (enabled(name.toLatin1().constData()))
                result << name;
        QStringList expected = c.enabled;
        // Both sides are sorted, since only the set of names matters and the two lists are put
        // together in different orders.
        result.sort();
        expected.sort();
        EXPECT_EQ(result, expected);
        // Makes the list editable again for the cases that follow. The check is needed because
        // tasks() can be null.
        if (tasks())
            tasks()->setEditable(true);
    }
}

TEST_F(MenuTest, EachCommandReachesTheToolOnScreen)
{
    addTask(QStringLiteral("Buy milk"));
    addTask(QStringLiteral("Water the plants"));
    QList<QUrl> mailed;
    // Catches the mail command's URL so that no mail program starts, and reports success to the
    // caller. The opener is global and refers to a local list, so it has to be taken out again
    // before the test ends.
    platform::setUrlOpenerForTesting([&](const QUrl& url) {
        mailed << url;
        return true;
    });
    int preferences = 0;
    delegate->seams().showPreferences = [&] { ++preferences; };
    struct Case {
        const char* item;
        const char* log; // the tag logged first; empty for none
        const char* call; // the start of the screen's call; empty for none
    };
    // The calls are matched by their beginning. The space in "showDetail " is deliberate: without
    // it the entry would also match "showDetailInfo", and a command that opened the wrong panel
    // would pass.
    const Case cases[] = {
        {"findMenuItem", "FIND", "showOverviewSearchBar"},
        {"newTaskMenuItem", "", "startInlineEditingOverviewRow"},
        {"goToInsertRowMenuItem", "", "startInlineEditingOverviewRow"},
        {"quickEntryMenuItem", "QUICK-ENTRY", "showQuickEntry"},
        {"newProjectMenuItem", "NEW-PROJECT", "showDetail "},
        {"newCategoryMenuItem", "NEW-CATEGORY", "showDetail "},
        {"showInformationMenuItem", "SHOW-INFO", "showDetailInfo"},
        {"convertToProjectMenuItem", "CONVERT-TO-PROJECT", "showConfirmationSheet"},
        {"sendViaEmailMenuItem", "EMAIL-TASK", ""},
        {"deleteAllCompletedMenuItem", "", "showConfirmationSheet"},
        {"deleteAllCancelledMenuItem", "", "showConfirmationSheet"},
        {"emptyTrashMenuItem", "", "showConfirmationSheet"},
        {"clearRepositoryMenuItem", "", "showConfirmationSheet"},
        {"resetSyncingMenuItem", "", "showConfirmationSheet"},
        {"saveAsChecklistMenuItem", "", "showDetail "},
        {"alwaysShowNotesMenuItem", "", "setOverviewNeedsRelayout"},
        {"preferencesMenuItem", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        RecordingOverview& view = showRecording(T::inboxIdentifier());
        view.selectedRow = BVIndexPath(0, 0);
        view.selectedRows = {BVIndexPath(0, 0)};
        // Showing the tool makes calls of its own. They are dropped here, so that what is found
        // below comes from the command.
        view.takeCalls();
        // Starts after the screen is shown, so the first line logged is the command's own.
        LogCapture log;
        const auto item = delegate->menuItem(QLatin1String(c.item));
        ASSERT_TRUE(item);
        ASSERT_TRUE(item->performAction());
        if (*c.log) {
            // value(0) gives an empty string when nothing was logged, so a missing line shows up
            // as a plain mismatch and not as an access out of range.
            EXPECT_EQ(log.lines().value(0), QLatin1String(c.log));
        }
        if (*c.call) {
            // The expected call may stand anywhere among the recorded ones, as a command can also
            // touch the screen in other ways.
            EXPECT_TRUE(std::any_of(view.calls.begin(), view.calls.end(), [&](const QString& call) {
                return call.startsWith(QLatin1String(c.call));
            })) << qPrintable(view.calls.join('\n'));
        }
    }
    // Counted over all seventeen commands: one of them opens a URL and one the preferences, and
    // none of the others may do either.
    EXPECT_EQ(mailed.size(), 1);
    EXPECT_EQ(preferences, 1);
    EXPECT_EQ(delegate->menuItem("alwaysShowNotesMenuItem")->state(),
              platform::MenuItem::State::On);
    // Removes the opener while the list it writes to still exists.
    platform::setUrlOpenerForTesting(nullptr);

    // Flag and priority reach the selected task itself.
    RecordingOverview& view = showRecording(T::inboxIdentifier());
    view.selectedRow = BVIndexPath(0, 0);
    view.selectedRows = {BVIndexPath(0, 0)};
    const auto task = tasks()->tasksModel()->taskAtIndexPath(BVIndexPath(0, 0));
    ASSERT_TRUE(task);
    ASSERT_TRUE(delegate->menuItem("markAsFlaggedMenuItem")->performAction());
    // Without this, taskWithId() could hand back a cached object, and the flag would be seen even
    // if it had never been stored.
    BVObjectManager::clearTaskCaches();
    EXPECT_TRUE(BVObjectManager::taskWithId(task->oid())->flagged());

    // Find in All Tasks leaves for the Search tool.
    giveEveryToolAScreen();
    ASSERT_TRUE(delegate->menuItem("findInAllTasksMenuItem")->performAction());
    EXPECT_EQ(BVToolManager::activeToolIdentifier(), T::searchTasksIdentifier());
}

// The paths of the selection go stale while the command works. Say the item at row 0 is changed
// and goes to the end: the second item is now at row 0 and the third at row 1, so a command that
// went on with path (0, 1) would pass over the second item.
TEST_F(MenuTest, FlagAndPriorityReachEverySelectedTaskThoughEachChangedRowMayMove)
{
    // Items put on the Scratchboard in one instant keep no order among themselves there: a
    // changed item goes to the end of its equals, and the rows after it move up under paths
    // still to be changed.
    const QDateTime instant = QDateTime::currentDateTimeUtc();
    for (const char* name : {"One", "Two", "Three", "Four", "Five", "Six"}) {
        const auto task = addTask(QString::fromLatin1(name), BVTask::StatusScratchboard);
        // Set to one shared value and saved after adding, so that no two items differ in the time
        // they would be sorted by.
        task->setStatusChanged(instant);
        ASSERT_TRUE(BVObjectManager::saveTask(*task));
    }
    RecordingOverview& view = showRecording(T::scratchIdentifier());
    const QStringList before = listed();
    ASSERT_EQ(before.size(), 6);
    // Five of the six rows. The one left out shows whether a command strays to a row that was not
    // selected.
    view.selectedRows = {BVIndexPath(0, 0), BVIndexPath(0, 1), BVIndexPath(0, 2),
                         BVIndexPath(0, 3), BVIndexPath(0, 4)};
    const QStringList selected = before.mid(0, 5);
    // Reads one item back by name from the repository, with the caches cleared first so that
    // unsaved changes do not count. A name that is not found gives a default task.
    const auto stored = [](const QString& name) {
        BVObjectManager::clearTaskCaches();
        BVTaskList items = BVObjectManager::tasksWithStatus(BVTask::StatusScratchboard);
        for (int64_t i = 0; i < items.count(); ++i)
            if (const auto task = items.taskAtIndex(i); task && task->name() == name)
                return *task;
        return BVTask();
    };
    // The starting value for all six, as they were made alike.
    const int64_t priority = stored(before.first()).priority();
    ASSERT_TRUE(delegate->menuItem("markAsFlaggedMenuItem")->performAction());
    // The same tasks selected where their rows went (as the table's selection follows them).
    const QStringList moved = listed();
    view.selectedRows.clear();
    // The rows are found by name in the new order; the old paths could by now point to other
    // items, among them the one left out.
    for (const QString& name : selected)
        view.selectedRows.insert(BVIndexPath(0, moved.indexOf(name)));
    ASSERT_TRUE(delegate->menuItem("decreasePriorityMenuItem")->performAction());
    // Lowering the priority raises the stored number by one. The five selected items go from n to
    // n + 1 and are flagged; the sixth keeps n and no flag.
    for (const QString& name : before) {
        EXPECT_EQ(stored(name).flagged(), selected.contains(name)) << qPrintable(name);
        EXPECT_EQ(stored(name).priority(), priority + (selected.contains(name) ? 1 : 0))
            << qPrintable(name);
    }
}

TEST_F(MenuTest, PastingAChecklistCopiesItsTasksWithOrWithoutASelectedRow)
{
    const auto packing = addProject(QStringLiteral("Packing"), 9);
    addTask(QStringLiteral("Passport"), 9, packing->oid());
    addTask(QStringLiteral("Charger"), 9, packing->oid());
    addTask(QStringLiteral("Buy milk"));
    addTask(QStringLiteral("Water the plants"));
    // The project and its tasks went straight into the repository, so the submenu has to be
    // rebuilt before it can offer the checklist.
    delegate->updateMenuItemsForAllChecklists();
    // The items are kept by project id, and value() gives an empty pointer for an id without one.
    const auto item = delegate->checklistMenuItems().value(packing->oid());
    ASSERT_TRUE(item);

    RecordingOverview& view = showRecording(T::inboxIdentifier());
    // Only the two ordinary tasks: the checklist's own do not show in the Inbox, so each
    // "Passport" found later is a pasted copy.
    ASSERT_EQ(listed().size(), 2);
    // No row selected: at the list's append position.
    ASSERT_TRUE(item->performAction());
    EXPECT_EQ(listed().count("Passport"), 1) << qPrintable(listed().join(','));
    EXPECT_EQ(listed().count("Charger"), 1);
    // A row selected: at that row.
    view.selectedRow = BVIndexPath(0, 1);
    ASSERT_TRUE(item->performAction());
    EXPECT_EQ(listed().count("Passport"), 2) << qPrintable(listed().join(','));
    // Two tasks to begin with and two from each paste: 2 + 2 + 2.
    EXPECT_EQ(listed().size(), 6);
    // The checklist itself keeps its items.
    EXPECT_EQ(BVObjectManager::projectWithId(packing->oid())->status(), 9);
}

TEST_F(MenuTest, TheChecklistSubmenuFollowsStatusChangesAndWipes)
{
    const auto packing = addProject(QStringLiteral("Packing"), 9);
    addTask(QStringLiteral("Passport"), 9, packing->oid());
    const auto groceries = addProject(QStringLiteral("Groceries"), 9);
    delegate->updateMenuItemsForAllChecklists();
    // Not the order in which they were added: "Packing" was made first.
    EXPECT_EQ(checklistTitles(), QStringList({"Groceries", "Packing"}));
    // The shared pointer keeps the item alive after the submenu has dropped it, much like a menu
    // still open during the change.
    const auto staleItem = delegate->checklistMenuItems().value(packing->oid());
    ASSERT_TRUE(staleItem);

    // Saved as an ordinary project, it leaves the submenu, and an item kept from before pastes
    // nothing of it.
    packing->setStatus(1);
    ASSERT_TRUE(BVObjectManager::saveProject(*packing));
    // The same call that refreshes a checklist's item takes it out once the project's status is no
    // longer 9.
    delegate->cacheMenuItemForUpdatedChecklist(*packing);
    EXPECT_EQ(checklistTitles(), QStringList({"Groceries"}));
    showRecording(T::inboxIdentifier());
    // The action still reports that it ran; that nothing was pasted can only be seen in the list.
    ASSERT_TRUE(staleItem->performAction());
    EXPECT_FALSE(listed().contains("Passport"));

    // A wipe takes every checklist with it, and the submenu follows.
    ASSERT_TRUE(BVSchemaManager::clearRepositoryDataAndCreateDefaultCategories(true));
    EXPECT_EQ(checklistTitles(), QStringList());
    EXPECT_FALSE(delegate->checklistMenuItems().contains(groceries->oid()));
}

namespace {

QString backupPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Backups/brivanta3-migrated-backup.bvbx"));
}

// A file that is missing or cannot be opened reads as empty, so callers need no separate check for
// its existence.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The cases run in order on the same folder. The first two must end with a fresh backup and a
// message naming it, the last two with a warning and the old contents unchanged. Some of them
// delete the whole documents folder, so that location has to be one the test may throw away.
TEST_F(MenuTest, TheBackupSaysWhereItWentOrWhyItFailedAndKeepsAnEarlierBackup)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = QDir(documents).filePath(QStringLiteral("Backups"));
    struct Case {
        const char* situation;
        std::function<void()> arrange;
        bool written;
        const char* reason; // part of the alert's text
    };
    const Case cases[] = {
        {"no documents folder yet", [&] { QDir(documents).removeRecursively(); }, true, ""},
        {"an earlier backup",
         [&] {
             // Opening a file for writing does not create its folder. The file is closed as the
             // lambda ends, before the backup command runs.
             QDir().mkpath(folder);
             QFile file(backupPath());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("earlier");
         },
         true, ""},
        {"a file named Backups in the way",
         [&] {
             QDir(documents).removeRecursively();
             QDir().mkpath(documents);
             // A plain file takes the name the folder needs, so the folder cannot be made.
             QFile file(folder);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("not a folder");
         },
         false, "“Backups” is in the way"},
        {"a folder where the backup goes",
         [&] {
             QDir(documents).removeRecursively();
             // Creates a folder at the path of the backup file itself, so its parent exists and
             // only the writing of the file can fail.
             QDir().mkpath(backupPath());
         },
         false, "could not be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        c.arrange();
        // Taken after the arranging and before the command, as what a failed backup has to leave
        // in place.
        const QByteArray earlier = contents(backupPath());
        LogCapture log;
        ASSERT_TRUE(delegate->menuItem("migrateRepositoryMenuItem")->performAction());
        // The alerts are children of the window and are told apart by object name, so exactly one
        // of the two should be found after each run.
        auto* alert
            = delegate->window()->findChild<platform::Alert*>(QStringLiteral("backupError"));
        if (c.written) {
            EXPECT_EQ(alert, nullptr);
            // In the second case this also shows that "earlier" was replaced and not added to.
            EXPECT_TRUE(contents(backupPath()).startsWith("<?xml"))
                << contents(backupPath()).left(40).constData();
            // The person is told where the file went.
            auto* written
                = delegate->window()->findChild<platform::Alert*>(QStringLiteral("backupWritten"));
            ASSERT_NE(written, nullptr);
            // The alert shows the path with the platform's own separators, so the expected text is
            // converted in the same way.
            const QString shown = QDir::toNativeSeparators(backupPath());
            EXPECT_TRUE(written->informativeText().contains(shown))
                << qPrintable(written->informativeText());
            // News of success, not a warning; and the path is not broken at its slashes.
            EXPECT_NE(written->icon(), QMessageBox::Warning);
            EXPECT_FALSE(written->iconPixmap().isNull());
            // Qt's own object name for the label inside a message box that holds the informative
            // text.
            auto* label = written->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
            ASSERT_NE(label, nullptr);
            // Widened to the path, up to two thirds of the screen: a long temporary home
            // gives a path wider than that.
            const int twoThirds
                = QApplication::primaryScreen()->availableGeometry().width() * 2 / 3;
            // The smaller of the two widths is required. On a screen 1920 wide the limit is 1280:
            // a path of 900 needs at least 900, one of 1500 only 1280.
            EXPECT_GE(label->minimumWidth(),
                      std::min(label->fontMetrics().horizontalAdvance(shown), twoThirds));
            // The alert would otherwise stay a child of the window, and the next case would find
            // it under the same name.
            delete written;
        } else {
            EXPECT_EQ(delegate->window()->findChild<platform::Alert*>(
                          QStringLiteral("backupWritten")),
                      nullptr);
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->icon(), QMessageBox::Warning);
            // The reasons contain curly quotes, so they are decoded as UTF-8 and not as Latin-1.
            EXPECT_TRUE(alert->informativeText().contains(QString::fromUtf8(c.reason)))
                << qPrintable(alert->informativeText());
            EXPECT_EQ(contents(backupPath()), earlier);
            delete alert;
        }
    }
}

TEST_F(MenuTest, MenusFollowLinuxHabitsWithMnemonicsAndShortcutsShown)
{
    // The items are made once the window was painted (never shown here: a while later).
    ASSERT_TRUE(runEventLoopUntil([&] { return everyMenuFilled(); }, 10000));
    QStringList titles;
    for (QAction* action : delegate->window()->menuBar()->actions())
        titles << action->text();
    // The "&" marks the letter that opens the menu from the keyboard, and the five letters differ.
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&View", "&Task", "&Repository"}));
    // Shown beside each item as its own shortcut, so that a screen reader names the item by its
    // title alone ("New Task", never "New Task\tCtrl+N").
    QStringList shortcuts;
    QStringList names;
    for (QAction* menu : delegate->window()->menuBar()->actions()) {
        for (QAction* action : menu->menu()->actions()) {
            // Collected as "title=keys", which ties each shortcut to its item. The portable form
            // reads the same whatever the platform or language.
            if (!action->shortcut().isEmpty())
                shortcuts << action->text() + '='
                        + action->shortcut().toString(QKeySequence::PortableText);
            EXPECT_FALSE(action->text().contains('\t')) << qPrintable(action->text());
        }
        // Asks for what a screen reader would be told, which can differ from the action's text.
        QAccessibleInterface* items = QAccessible::queryAccessibleInterface(menu->menu());
        ASSERT_NE(items, nullptr);
        for (int i = 0; i < items->childCount(); ++i)
            names << items->child(i)->text(QAccessible::Name);
    }
    // The whole name has to match, so one with the shortcut added to it would not be found.
    EXPECT_TRUE(names.contains("New Task")) << qPrintable(names.join('|'));
    EXPECT_TRUE(names.contains("Quit Brivanta")) << qPrintable(names.join('|'));
    // Only these pairs are required; other items may have shortcuts as well.
    for (const char* expected :
         {"New Task=Ctrl+N", "Print…=Ctrl+P", "Quit Brivanta=Ctrl+Q", "Find…=Ctrl+F",
          "Find in All Tasks…=Ctrl+Shift+F", "Show Information=Ctrl+I", "Preferences…=Ctrl+,",
          "Inbox=Ctrl+1", "Categories=Ctrl+5"})
        EXPECT_TRUE(shortcuts.contains(QString::fromUtf8(expected)))
            << expected << " in " << qPrintable(shortcuts.join(' '));
}
