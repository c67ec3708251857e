// The preferences window headless: the show-due choice, the checklists pane and its delete, the
// sidebar choices saved on closing, and what opening and closing the window do.
#include "ApplicationFixture.h"
#include "RecordingOverview.h"

#include "app/BVMacPreferencesWindowController.h"
#include "model/BVObjectList.h"
#include "model/BVObjectManager.h"
#include "model/BVPreferences.h"
#include "model/BVProject.h"
#include "model/BVSchemaManager.h"
#include "model/BVTask.h"
#include "overview/BVBaseTasksOverviewController.h"
#include "overview/BVTasksOverviewModel.h"
#include "overview/BVToolGroup.h"
#include "platform/ShortcutField.h"
#include "platform/Window.h"
#include "storage/EXBroker.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXStatement.h"
#include "toolkit/BVMacTableView.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QToolBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using T = BVBrivantaTools;

// Drives a real preferences controller through its handlers and widgets, then checks what reaches
// the stored preferences, the object store, the tools and the delegate's menus. The fixture builds
// the controller once the application is awake, and each test makes or shows the window before it
// reads a widget. Helpers put tasks and checklists straight into the object store, so menus and
// lists made earlier do not follow until something updates them. Some choices apply at once, while
// the sidebar boxes apply only when the window closes, so the order of steps within a test
// matters.
class PreferencesWindowTest : public ApplicationFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first because both waking the application and building the
        // controller need its delegate. A failed assertion here skips the test body, but the
        // teardown still runs, then with an empty controller.
        ApplicationFixture::SetUp();
        ASSERT_TRUE(awake());
        controller = std::make_unique<BVMacPreferencesWindowController>(delegate.get());
    }
    void TearDown() override
    {
        // The controller goes before the base teardown, since it was handed a plain pointer to the
        // delegate, which the base fixture holds.
        controller.reset();
        ApplicationFixture::TearDown();
    }
    // The task names of the active list.
    static QStringList listed()
    {
        // The active tool must be one with a tasks overview; the caller brings it up first, as
        // with showRecording for Today.
        auto* tasks = dynamic_cast<BVBaseTasksOverviewController*>(
            BVToolManager::activeTool()->overviewController().get());
        QStringList names;
        BVTasksOverviewModel* model = tasks->tasksModel();
        // Sections are flattened in display order, and a row that yields no task is left out, so
        // the result holds names only.
        for (int64_t s = 0; s < model->countSections(); ++s)
            for (int64_t r = 0; r < model->objectListForSection(s)->count(); ++r)
                if (const auto task = model->taskAtIndexPath(BVIndexPath(s, r)))
                    names << task->name();
        return names;
    }
    // Creates and saves a task in one step. A project of 0 means no project, and a failed save is
    // reported without stopping the test.
    static std::shared_ptr<BVTask> addTask(const QString& name, int64_t status, int64_t project,
                                           std::optional<int> dueInDays = std::nullopt)
    {
        auto task = BVObjectManager::newTask();
        task->setName(name);
        task->setStatus(status);
        if (project)
            task->setProjectRef(project);
        // The due date counts from today, so a test does not depend on the day it runs. Passing 0
        // means due today, which differs from passing nothing, which leaves the due date unset.
        if (dueInDays)
            task->setDue(EXDateFactory::today(EXCalendar::currentCalendar()).addDays(*dueInDays));
        EXPECT_TRUE(BVObjectManager::addTask(*task));
        return task;
    }
    // Saves a project with status 9 and then its items, which carry the same status and point to
    // it by oid. For example, "Packing" with 2 items gives the tasks "Packing item 0" and "Packing
    // item 1".
    static std::shared_ptr<BVProject> addChecklist(const QString& name, int items)
    {
        auto project = BVObjectManager::newProject();
        project->setName(name);
        project->setStatus(9);
        EXPECT_TRUE(BVObjectManager::addProject(*project));
        for (int i = 0; i < items; ++i)
            addTask(QStringLiteral("%1 item %2").arg(name).arg(i), 9, project->oid());
        return project;
    }
    // Runs raw SQL through the application's own schema broker. That matters for the temporary
    // trigger used below, because SQLite shows such a trigger only to the connection that created
    // it.
    static bool exec(const QString& sql)
    {
        return BVSchemaManager::schemaBroker()->createStatement()->prepareAndExecute(sql);
    }
    // Selects the checklist row of that name; false when there is none.
    bool selectChecklist(const QString& name)
    {
        // A row's text is the name, a line break and more text. Including the line break in the
        // match keeps "List 1" from also picking "List 10".
        QListWidget* list = controller->checklistsList();
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->text().startsWith(name + QLatin1Char('\n'))) {
                list->setCurrentRow(row);
                return true;
            }
        return false;
    }
    // Answers the open confirmation sheet with the button of that text.
    void answerSheet(const QString& button)
    {
        // A failed assertion leaves only this helper, not the test that called it.
        QMessageBox* sheet = controller->confirmationSheet();
        ASSERT_TRUE(sheet);
        // The text must match exactly. The loop ends right after the click, so the buttons of an
        // answered sheet are not touched again, and running past the last button fails the test
        // with the missing text.
        for (QAbstractButton* b : sheet->buttons())
            if (b->text() == button) {
                b->click();
                return;
            }
        FAIL() << qPrintable(button);
    }

    std::unique_ptr<BVMacPreferencesWindowController> controller;
};

} // namespace

TEST_F(PreferencesWindowTest, EveryPanePictureStandsAsTallAsTheOthers)
{
    // The toolbar and its actions are looked up by object name, so renaming one of these objects
    // breaks the lookup even if the window looks the same.
    auto* toolbar = controller->window()->findChild<QToolBar*>(QStringLiteral("preferencesToolbar"));
    ASSERT_NE(toolbar, nullptr);
    const QSize size = toolbar->iconSize();
    for (const char* pane : {"General", "Syncing", "Checklists", "Sourcelist", "RepositoryInfo"}) {
        auto* action = toolbar->findChild<QAction*>(QLatin1String(pane));
        ASSERT_NE(action, nullptr) << pane;
        // An icon reports a smaller actual size when its picture cannot fill the requested one, so
        // equality catches a pane whose picture is too small.
        EXPECT_EQ(action->icon().actualSize(size), size) << pane;
        // Sharp on a dense screen too.
        EXPECT_EQ(action->icon().pixmap(size, 2.0).size(), size * 2) << pane;
    }
}

TEST_F(PreferencesWindowTest, EachShowDueChoiceIsStoredAndTodayFollowsAtOnce)
{
    addTask(QStringLiteral("In six days"), 2, 0, 6);
    addTask(QStringLiteral("In two days"), 2, 0, 2);
    // Today has to be the active tool, because listed() reads whichever tool is active.
    showRecording(T::todayIdentifier());
    // Called for its effect alone: the window and its pop-up must exist before the choices are
    // made.
    controller->window();
    // The rows run in order on the same window. Choice 0 lists neither task, 1 and 2 list only the
    // nearer one, and 3 lists both. The two out-of-range rows expect 3 because the row before them
    // stored it.
    const struct {
        int index;
        int64_t stored;
        bool twoDays, sixDays;
    } cases[] = {
        {3, 3, true, true}, {0, 0, false, false}, {1, 1, true, false},
        {2, 2, true, false}, {3, 3, true, true},
        // Out of range: nothing changes.
        {4, 3, true, true}, {-1, 3, true, true},
    };
    for (const auto& c : cases) {
        // Nothing is reloaded between the choice and the checks, so the list itself must already
        // have followed.
        controller->showDuePopUpMenuItemSelected(c.index);
        EXPECT_EQ(BVPreferences::getShowDue(), c.stored) << c.index;
        EXPECT_EQ(listed().contains("In two days"), c.twoDays) << c.index;
        EXPECT_EQ(listed().contains("In six days"), c.sixDays) << c.index;
    }
    // The pop-up shows the stored choice when the window is made.
    BVMacPreferencesWindowController another(delegate.get());
    // This second controller never saw the choices above and can only take the 3 from the stored
    // preferences.
    another.window();
    EXPECT_EQ(another.showDuePopUp()->currentIndex(), 3);
}

TEST_F(PreferencesWindowTest, ChecklistDescriptionsSayWhenAndHowMany)
{
    // Zero and several use a numeral with the plural, while exactly one is spelled out as "One
    // Task".
    const struct {
        int items;
        const char* ending;
    } cases[] = {{0, " (0 Tasks)"}, {1, " (One Task)"}, {3, " (3 Tasks)"}};
    for (const auto& c : cases) {
        const auto checklist = addChecklist(QStringLiteral("List %1").arg(c.items), c.items);
        const QString description
            = BVMacPreferencesWindowController::checklistDescription(checklist->oid());
        EXPECT_TRUE(description.startsWith(QLatin1String("Created: "))) << qPrintable(description);
        EXPECT_TRUE(description.endsWith(QLatin1String(c.ending))) << qPrintable(description);
        // The year of the long date is written out.
        EXPECT_TRUE(description.contains(QString::number(QDate::currentDate().year())))
            << qPrintable(description);
    }
}

TEST_F(PreferencesWindowTest, DeletingAChecklistTakesItsItemsAndMenuItemOnlyWhenItWentAway)
{
    const auto packing = addChecklist(QStringLiteral("Packing"), 2);
    const auto groceries = addChecklist(QStringLiteral("Groceries"), 1);
    // The helper saved the checklists without touching the menu, so the items are built here;
    // otherwise the later checks would have nothing to see removed.
    delegate->updateMenuItemsForAllChecklists();
    controller->showWindow();
    ASSERT_EQ(controller->checklists().size(), 2u);
    // Showing the window selects no checklist, so there is nothing to delete yet.
    EXPECT_FALSE(controller->deleteChecklistButton()->isEnabled());

    // Nothing selected: no sheet.
    controller->deleteChecklistButtonPressed();
    EXPECT_FALSE(controller->confirmationSheet());

    // Cancel does nothing.
    ASSERT_TRUE(selectChecklist(QStringLiteral("Packing")));
    EXPECT_TRUE(controller->deleteChecklistButton()->isEnabled());
    controller->deleteChecklistButtonPressed();
    answerSheet(QStringLiteral("Cancel"));
    EXPECT_TRUE(BVObjectManager::projectWithId(packing->oid()));
    EXPECT_TRUE(delegate->checklistMenuItems().contains(packing->oid()));
    EXPECT_EQ(controller->checklists().size(), 2u);

    // A delete that fails keeps the checklist's menu item; the list is read again.
    ASSERT_TRUE(exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE DELETE ON bv_project "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // The trigger now aborts every delete from bv_project, which makes the confirmed deletion fail
    // inside the database.
    ASSERT_TRUE(selectChecklist(QStringLiteral("Packing")));
    controller->deleteChecklistButtonPressed();
    answerSheet(QStringLiteral("Delete Checklist"));
    EXPECT_TRUE(BVObjectManager::projectWithId(packing->oid()));
    EXPECT_TRUE(delegate->checklistMenuItems().contains(packing->oid()));
    EXPECT_EQ(controller->checklists().size(), 2u);
    // Both items must survive as well: removing the tasks and then failing on the project would
    // leave 0 here.
    EXPECT_EQ(BVObjectManager::countTasksForChecklistId(packing->oid()), 2);
    // While the trigger stands, the real deletion below would be refused too.
    ASSERT_TRUE(exec(QStringLiteral("DROP TRIGGER refuse")));

    // The default button deletes the checklist, its items and its menu item.
    ASSERT_TRUE(selectChecklist(QStringLiteral("Packing")));
    controller->deleteChecklistButtonPressed();
    answerSheet(QStringLiteral("Delete Checklist"));
    // With the caches emptied, the lookups below have to go to the store and cannot answer from
    // objects loaded earlier.
    BVObjectManager::clearProjectCaches();
    BVObjectManager::clearTaskCaches();
    EXPECT_FALSE(BVObjectManager::projectWithId(packing->oid()));
    EXPECT_EQ(BVObjectManager::countTasksForChecklistId(packing->oid()), 0);
    EXPECT_FALSE(delegate->checklistMenuItems().contains(packing->oid()));
    EXPECT_TRUE(delegate->checklistMenuItems().contains(groceries->oid()));
    // The list was read again without the deleted row, and the selection went with it, so the
    // button is disabled once more.
    EXPECT_EQ(controller->checklists(), std::vector<int64_t>({groceries->oid()}));
    EXPECT_FALSE(controller->deleteChecklistButton()->isEnabled());
}

TEST_F(PreferencesWindowTest, ClearingEveryBoxAndClosingHidesEveryToolAlsoRowsNeverShown)
{
    // The first round leaves the list at its top and the second scrolls to the end, so different
    // rows stay out of sight. Each round finishes with all the tools visible, which the next one
    // relies on.
    for (const bool scrolled : {false, true}) {
        controller->showWindow();
        controller->toolbarItemSelected(QStringLiteral("Sourcelist"));
        QScrollArea* area = controller->sidebarScrollArea();
        // A height of 60 leaves room for only a few rows, so most boxes are changed without being
        // scrolled into view.
        area->resize(area->width(), 60);
        if (scrolled)
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QStringList grouped;
        for (int64_t g = 0; g < BVToolManager::countGroups(); ++g) {
            const auto group = BVToolManager::groupAtIndex(g);
            for (int64_t t = 0; t < BVToolManager::countToolsInGroup(group->identifier()); ++t)
                grouped << BVToolManager::toolInGroup(group->identifier(), t)->identifier();
        }
        // The later counts of 12 rest on this one; adding a tool to a group means changing them
        // together.
        ASSERT_EQ(grouped.size(), 12);
        for (const QString& id : grouped) {
            QCheckBox* box = controller->sidebarCheckBox(id);
            ASSERT_TRUE(box) << qPrintable(id);
            box->setChecked(false);
        }
        // Nothing changes before the window closes.
        EXPECT_TRUE(BVToolManager::toolWithIdentifier(T::todayIdentifier())->isVisible());
        // Closing is what applies the boxes, and the result is checked in three places: the tools,
        // the stored map and the main sidebar.
        controller->window()->close();
        for (const QString& id : grouped)
            EXPECT_FALSE(BVToolManager::toolWithIdentifier(id)->isVisible()) << qPrintable(id);
        const QMap<QString, bool> stored = BVPreferences::showToolsMap();
        // Hidden tools are stored as explicit false entries, not left out of the map.
        EXPECT_EQ(stored.size(), 12);
        for (auto it = stored.begin(); it != stored.end(); ++it)
            EXPECT_FALSE(it.value()) << qPrintable(it.key());
        // The main sidebar hides them at once.
        ASSERT_TRUE(delegate->sourceList()->filteredIndexPaths());
        // An empty list of paths means that no row is shown, which is why its existence is
        // asserted separately first.
        EXPECT_TRUE(delegate->sourceList()->filteredIndexPaths()->isEmpty());

        // Shown again for the next round, by the same boxes.
        controller->showWindow();
        for (const QString& id : grouped) {
            // The reopened window must take its boxes from the saved choices.
            EXPECT_FALSE(controller->sidebarCheckBox(id)->isChecked()) << qPrintable(id);
            controller->sidebarCheckBox(id)->setChecked(true);
        }
        controller->window()->close();
        EXPECT_EQ(delegate->sourceList()->filteredIndexPaths()->size(), 12);
        // A missing key would read as false, so this shows both that the entry exists under this
        // name and that it is on.
        EXPECT_TRUE(BVPreferences::showToolsMap().value(QStringLiteral("userInterfaceShowFlagged")));
    }
}

TEST_F(PreferencesWindowTest, TheSchedulerPausesWhileOpenAndCountsReloadOnComingToTheFront)
{
    EXPECT_FALSE(EXPersistenceManager::autoSyncingSchedulerPaused());
    int shown = 0;
    // The delegate's menu command is routed to this test's controller, and the counter proves it
    // arrives exactly once.
    delegate->seams().showPreferences = [&] {
        ++shown;
        controller->showWindow();
    };
    delegate->menuItemPreferencesSelected(nullptr);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(EXPersistenceManager::autoSyncingSchedulerPaused());
    controller->toolbarItemSelected(QStringLiteral("RepositoryInfo"));
    EXPECT_EQ(controller->selectedPane(), QStringLiteral("RepositoryInfo"));
    controller->toolbarItemSelected(QStringLiteral("Syncing"));
    EXPECT_EQ(controller->selectedPane(), QStringLiteral("Syncing"));
    controller->toolbarItemSelected(QStringLiteral("RepositoryInfo"));
    const QString before = controller->tasksField()->text();
    addTask(QStringLiteral("Call Bob"), 2, 0);
    addTask(QStringLiteral("Done"), 4, 0);
    // The field is a snapshot: the two tasks just added do not show until the window becomes key.
    EXPECT_EQ(controller->tasksField()->text(), before);
    controller->windowDidBecomeKey();
    // The expected text comes from the live counts, not fixed numbers; 5 tasks with 3 open would
    // read "5 (3 open)".
    EXPECT_EQ(controller->tasksField()->text(),
              QStringLiteral("%1 (%2 open)")
                  .arg(BVObjectManager::countAllTasks())
                  .arg(BVObjectManager::countOpenTasks()));
    // Without this, a field that never changed could pass if the counts had happened to stay
    // equal.
    EXPECT_NE(controller->tasksField()->text(), before);
    EXPECT_FALSE(controller->repositoryLocationField()->text().isEmpty());
    controller->window()->close();
    EXPECT_FALSE(EXPersistenceManager::autoSyncingSchedulerPaused());
    // Closing again (hidden already) resumes nothing twice.
    controller->window()->hide();
    EXPECT_FALSE(EXPersistenceManager::autoSyncingSchedulerPaused());
}

TEST_F(PreferencesWindowTest, ARecordedCombinationIsStoredAndTheHotKeyReRegisteredInOrder)
{
    QStringList calls;
    // The three callbacks only log, so no real hot key is grabbed and the order of calls can be
    // compared. Flags are logged in hexadecimal, so 0x180000 appears as "180000".
    controller->setHotKeyService({
        [&] { calls << QStringLiteral("unregister"); },
        [&](uint16_t code, uint64_t flags) {
            calls << QStringLiteral("set %1 %2").arg(code).arg(flags, 0, 16);
        },
        [&] { calls << QStringLiteral("register"); },
    });
    controller->showWindow();
    platform::ShortcutField* recorder = controller->quickEntryHotkeyRecorder();
    // The stored default until something is recorded.
    EXPECT_EQ(recorder->keyCode(), 47);
    EXPECT_EQ(recorder->modifierFlags(), 0x140000u);
    // The event goes straight to the recorder and is handled before the call returns, so results
    // can be checked right away.
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(recorder, &event);
    };

    // Escape: the grab steps aside while recording and comes back; nothing is stored.
    recorder->startRecording();
    press(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(calls, QStringList({"unregister", "register"}));
    EXPECT_EQ(BVPreferences::quickEntryKeyCode(), 47);

    // A menu item's shortcut (Ctrl+N, New Task; Ctrl+Shift+E, Quick Entry) is refused.
    calls.clear();
    recorder->startRecording();
    press(Qt::Key_N, Qt::ControlModifier);
    // A refusal does not end the recording, so the next presses need no new start.
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_TRUE(recorder->refusedReason().contains(QLatin1String("New Task")))
        << qPrintable(recorder->refusedReason());
    press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(BVPreferences::quickEntryKeyCode(), 47);
    // Ctrl+Alt+T is free: stored, then unregister, change, register.
    press(Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(recorder->isRecording());
    // The stored code is not Qt's key value: T is kept as 17, whereas Qt::Key_T is 84.
    EXPECT_EQ(BVPreferences::quickEntryKeyCode(), 17);
    EXPECT_EQ(BVPreferences::quickEntryModifiers(), int64_t(0x180000));
    // The first "unregister" comes from starting to record, and the two refused presses add
    // nothing. The other three calls come from accepting the new combination.
    EXPECT_EQ(calls, QStringList({"unregister", "unregister", "set 17 180000", "register"}));
    // A window made later shows it.
    BVMacPreferencesWindowController another(delegate.get());
    another.window();
    EXPECT_EQ(another.quickEntryHotkeyRecorder()->keyCode(), 17);
}

// Ctrl+Q or a tool's shortcut pressed in the preferences window reaches the main menu, as from
// the main window; a key its focused control wants (the recorder while recording) stays there.
TEST_F(PreferencesWindowTest, MenuShortcutsWorkHereUnlessTheFocusedControlWantsTheKey)
{
    QStringList performed;
    // The handler is shared by the whole application and refers to a local list, so it must be
    // cleared before this test returns. Returning true reports the key as handled.
    platform::Window::setApplicationKeyEquivalentHandler([&](const platform::Event& event) {
        performed << event.charactersIgnoringModifiers();
        return true;
    });
    controller->showWindow();
    const auto press = [&](QWidget* focus, int key, Qt::KeyboardModifiers modifiers,
                           const QString& text) {
        focus->setFocus();
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(focus, &event);
    };
    QComboBox* showDue = controller->showDuePopUp();
    const int shown = showDue->currentIndex();
    // Ctrl+Q carries the control character 0x11 as its text, as a real keyboard would send it, yet
    // the handler must receive a plain "q".
    press(showDue, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("\x11"));
    EXPECT_EQ(performed, QStringList({"q"}));
    EXPECT_EQ(showDue->currentIndex(), shown) << "not taken as a search in the list";
    press(showDue, Qt::Key_D, Qt::NoModifier, QStringLiteral("d"));
    EXPECT_EQ(performed, QStringList({"q"})) << "a plain key is the control's";

    platform::ShortcutField* recorder = controller->quickEntryHotkeyRecorder();
    recorder->startRecording();
    // While recording, the recorder takes the same Ctrl+Q itself: the list of performed keys does
    // not grow, and the refusal names Quit.
    press(recorder, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("\x11"));
    EXPECT_EQ(performed, QStringList({"q"}));
    EXPECT_TRUE(recorder->refusedReason().contains(QLatin1String("Quit")))
        << qPrintable(recorder->refusedReason());
    platform::Window::setApplicationKeyEquivalentHandler({});
}
