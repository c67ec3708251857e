// The main toolbar headless: the sizes of its groups in every mode, which global action is
// enabled in which state of the tool on screen, what the actions do, the saved display mode and
// size, and the Sync item's animation.
#include "ApplicationFixture.h"
#include "RecordingOverview.h"

#include "app/BVMacGlobalSyncAction.h"
#include "app/BVMacSegmentedControl.h"
#include "app/BVMacToolbar.h"
#include "app/BVMacToolbarController.h"
#include "app/BVMacToolbarItem.h"
#include "app/BVMacToolbarItemGroup.h"
#include "model/BVObjectManager.h"
#include "model/BVPreferences.h"
#include "model/BVProject.h"
#include "model/BVProjectList.h"
#include "model/BVTask.h"
#include "overview/BVBaseTasksOverviewController.h"
#include "overview/BVProjectsOverviewModel.h"
#include "overview/BVTasksOverviewModel.h"
#include "overview/BVTasksByProjectOverviewController.h"
#include "platform/DesktopServices.h"
#include "toolkit/BVMacAnimatedImageView.h"

#include <QMenu>
#include <QUrl>

namespace {

using T = BVBrivantaTools;

// The nine global actions in the toolbar's order.
const QStringList kActions = {"QuickEntry", "NewProject", "NewCategory", "EmailTask", "Convert",
                              "Info",       "Delete",     "Search",      "Sync"};

// Starts the application for each test and holds the helpers the tests share. The helpers are
// static and go through BVToolManager and BVObjectManager, so they read and change what the
// running application holds and keep nothing in the fixture itself.
class ToolbarTest : public ApplicationFixture {
protected:
    void SetUp() override
    {
        ApplicationFixture::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against an
        // application that did not come up.
        ASSERT_TRUE(awake());
    }


    // The actions whose toolbar form is enabled now, in the toolbar's order.
    static QStringList enabledActions()
    {
        QStringList enabled;
        for (const QString& identifier : kActions) {
            // An identifier without an action is passed over here. It is then missing from the
            // result, and the comparison in the caller reports it. The null item is enough because
            // only the returned answer is used.
            const auto action = BVToolManager::globalActionWithIdentifier(identifier);
            if (action && action->validateToolbarItem(nullptr))
                enabled << identifier;
        }
        return enabled;
    }

    static std::shared_ptr<BVTask> addTask(const QString& name)
    {
        auto task = BVObjectManager::newTask();
        task->setName(name);
        task->setStatus(0);
        // EXPECT instead of ASSERT because a fatal assertion can't be used in a function that
        // returns a value. A failed store is reported and the task is returned all the same.
        EXPECT_TRUE(BVObjectManager::addTask(*task));
        return task;
    }

    // The row of the project in the Projects tool's navigation list.
    static int64_t projectRow(int64_t projectId)
    {
        // The Projects tool must have a controller of this type before the call, since the result
        // of the cast is used at once.
        auto projects = std::dynamic_pointer_cast<BVTasksByProjectOverviewController>(
            BVToolManager::toolWithIdentifier(T::projectsIdentifier())->overviewController());
        return projects->projectsModel()->projectsAndNextTasks()->indexForProjectId(projectId);
    }
};

// The size of the group or item with the identifier as the toolbar makes it.
QSizeF itemSize(const BVMacToolbar& toolbar, const char* identifier)
{
    for (BVMacToolbarItem* item : toolbar.items())
        if (item->itemIdentifier() == QLatin1String(identifier))
            return item->minSize();
    // A missing item gets a size that no table row expects, so the comparison fails instead of
    // passing unnoticed.
    return QSizeF(-1, -1);
}

} // namespace

TEST_F(ToolbarTest, GroupsTakeTheirActionsWidthsOrTheDefaultWidthInEveryMode)
{
    BVMacToolbarController controller;
    BVMacToolbar toolbar(QStringLiteral("TestToolbar"));
    toolbar.setDelegate(&controller);
    struct Case {
        int display;
        int size;
        QSizeF quickEntry, newGroup, editGroup, search, sync;
    };
    // The icon-only widths grow with the number of segments. At regular size they fit 42 per
    // segment plus 2: 44 for one, 86 for two, 170 for the four of the edit group. At small size
    // they fit 34 per segment plus 2: 36, 70 and 138. With titles shown, the new and edit groups
    // keep 170 and 282 at both sizes, and only the height drops from 34 to 26.
    const Case cases[] = {
        // The actions' title widths with the label below the icons.
        {BVMacToolbar::DisplayModeIconAndLabel,
         BVMacToolbar::SizeModeRegular,
         {44, 34},
         {170, 34},
         {282, 34},
         {44, 34},
         {32, 32}},
        {BVMacToolbar::DisplayModeLabelOnly,
         BVMacToolbar::SizeModeRegular,
         {44, 34},
         {170, 34},
         {282, 34},
         {44, 34},
         {32, 32}},
        // Icons alone take the default width, whatever the title width.
        {BVMacToolbar::DisplayModeIconOnly,
         BVMacToolbar::SizeModeRegular,
         {44, 34},
         {86, 34},
         {170, 34},
         {44, 34},
         {32, 32}},
        {BVMacToolbar::DisplayModeIconOnly,
         BVMacToolbar::SizeModeSmall,
         {36, 26},
         {70, 26},
         {138, 26},
         {36, 26},
         {32, 32}},
        {BVMacToolbar::DisplayModeIconAndLabel,
         BVMacToolbar::SizeModeSmall,
         {36, 26},
         {170, 26},
         {282, 26},
         {36, 26},
         {32, 32}},
    };
    // One toolbar goes through all the rows, so the sizes must follow each change of mode. The new
    // group, for example, goes from 170 to 86, then 70, and back to 170.
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("display %1 size %2").arg(c.display).arg(c.size).toStdString());
        toolbar.setDisplayMode(c.display);
        toolbar.setSizeMode(c.size);
        EXPECT_EQ(itemSize(toolbar, "quickEntryActionGroup"), c.quickEntry);
        EXPECT_EQ(itemSize(toolbar, "newActionGroup"), c.newGroup);
        EXPECT_EQ(itemSize(toolbar, "editActionGroup"), c.editGroup);
        EXPECT_EQ(itemSize(toolbar, "searchActionGroup"), c.search);
        // Sync keeps the size of its still image.
        EXPECT_EQ(itemSize(toolbar, "Sync"), c.sync);
    }
    // Flexible spaces are not items; the segments follow the sub-actions' order.
    QStringList identifiers;
    for (BVMacToolbarItem* item : toolbar.items())
        identifiers << item->itemIdentifier();
    EXPECT_EQ(identifiers,
              QStringList({"quickEntryActionGroup", "newActionGroup", "editActionGroup",
                           "searchActionGroup", "Sync"}));
    // Index 2 relies on the order just compared. The cast gives null if something other than a
    // group stands there, and the ASSERT stops the test before it is used.
    auto* edit = dynamic_cast<BVMacToolbarItemGroup*>(toolbar.items()[2]);
    ASSERT_NE(edit, nullptr);
    QStringList segments;
    // The position in this list is also the segment number, which is why the click test below
    // addresses Delete as segment 3.
    for (BVMacToolbarItem* item : edit->subitems())
        segments << item->itemIdentifier() + QLatin1Char('=') + item->label();
    EXPECT_EQ(segments,
              QStringList({"EmailTask=E-Mail", "Convert=Convert", "Info=Info", "Delete=Delete"}));
    // Read aloud by the labels it shows.
    EXPECT_EQ(edit->control()->accessibleName(), "E-Mail, Convert, Info, Delete");
}

TEST_F(ToolbarTest, AViewOfNoSizeOfItsOwnTakesTheToolbarsSize)
{
    BVMacToolbarController controller;
    auto action = std::make_shared<BVAction>(QStringLiteral("Viewed"), 9);
    BVMacAnimatedImageView view;
    action->setCustomView(&view);
    // Without a size of its own, the view gets 32 by 32 in the default and regular modes and 24 by
    // 24 in the small one.
    const std::pair<int, QSizeF> cases[] = {
        {BVMacToolbar::SizeModeDefault, {32, 32}},
        {BVMacToolbar::SizeModeRegular, {32, 32}},
        {BVMacToolbar::SizeModeSmall, {24, 24}},
    };
    for (const auto& [mode, size] : cases) {
        const auto item = controller.createToolbarItemForAction(action, mode);
        // Equal minimum and maximum sizes mean that the toolbar can neither stretch nor squeeze
        // the item.
        EXPECT_EQ(item->minSize(), size) << mode;
        EXPECT_EQ(item->maxSize(), size) << mode;
        EXPECT_EQ(item->view(), &view);
    }
    // A size set on the action wins over the 24 by 24 that the loop found for the small mode. Its
    // sides differ, so swapping width and height would fail as well.
    action->setSmallIconSize(QSizeF(20, 18));
    EXPECT_EQ(controller.createToolbarItemForAction(action, BVMacToolbar::SizeModeSmall)->minSize(),
              QSizeF(20, 18));
}

TEST_F(ToolbarTest, EachActionIsEnabledOnlyWhereItCanAct)
{
    const auto inboxTask = addTask(QStringLiteral("Buy milk"));
    addTask(QStringLiteral("Water the plants"));
    auto garden = BVObjectManager::newProject();
    garden->setName(QStringLiteral("Garden"));
    ASSERT_TRUE(BVObjectManager::addProject(*garden));
    // Found by its type, 0, not by its name. The value stays 0 when there is no such project,
    // which the ASSERT before the loop catches.
    int64_t miscellaneous = 0;
    for (const int64_t id : BVObjectManager::projectsByNameWithStatus(1))
        if (const auto project = BVObjectManager::projectWithId(id); project->type() == 0)
            miscellaneous = id;

    struct Case {
        const char* state;
        // Run right before the check, so the state is built when its turn comes and on top of what
        // the earlier cases left behind.
        std::function<void()> arrange;
        QStringList enabled;
    };
    // Sync: the application wires the cloud sync, and cloud syncing is the default mode.
    const QStringList always = {"QuickEntry", "NewProject", "NewCategory", "Search", "Sync"};
    const Case cases[] = {
        {"no tool on screen",
         [] { BVToolManager::setActiveToolIdentifier(QString()); },
         {"Search"}},
        {"Inbox, nothing selected", [&] { showRecording(T::inboxIdentifier()); }, always},
        {"Inbox, one task",
         [&] {
             RecordingOverview& view = showRecording(T::inboxIdentifier());
             // The recording view holds the single row and the list of rows in separate fields, so
             // a selection has to be written to both.
             view.selectedRow = BVIndexPath(0, 0);
             view.selectedRows = {BVIndexPath(0, 0)};
         },
         always + QStringList {"EmailTask", "Convert", "Info", "Delete"}},
        {"Inbox, the inline-entry row (thrown away, never shown or sent)",
         [&] {
             RecordingOverview& view = showRecording(T::inboxIdentifier());
             // The entry row is inserted before the selection is made. It takes index (0, 0),
             // where the case above had a task, so the same selection now means the entry row and
             // only Delete is added.
             view.controller()->overviewInsertPlaceholderRowAtIndexPath(BVIndexPath(0, 0));
             view.selectedRow = BVIndexPath(0, 0);
             view.selectedRows = {BVIndexPath(0, 0)};
         },
         always + QStringList{"Delete"}},
        {"Projects, a project of the user's",
         [&] {
             RecordingOverview& view = showRecording(T::projectsIdentifier());
             // The row is looked up when the case runs, after the tool is shown, because its place
             // depends on the projects listed at that moment.
             view.selectedNavigation = BVIndexPath(0, projectRow(garden->oid()));
         },
         always + QStringList {"EmailTask", "Info", "Delete"}},
        {"Projects, Miscellaneous (never deleted)",
         [&] {
             RecordingOverview& view = showRecording(T::projectsIdentifier());
             view.selectedNavigation = BVIndexPath(0, projectRow(miscellaneous));
         },
         always + QStringList {"EmailTask", "Info"}},
        {"Projects, no project", [&] { showRecording(T::projectsIdentifier()); }, always},
    };
    // Checked before the loop because the Miscellaneous case derives its row from this id.
    ASSERT_GT(miscellaneous, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        c.arrange();
        QStringList expected = c.enabled;
        // Both lists are sorted because they are put together in different orders. The expected
        // one has EmailTask after Sync, while enabledActions() follows the toolbar, where
        // EmailTask comes before Search.
        expected.sort();
        QStringList enabled = enabledActions();
        enabled.sort();
        EXPECT_EQ(enabled, expected);
    }
    // Delete's menu form keeps the always-enabled default.
    BVToolManager::setActiveToolIdentifier(QString());
    EXPECT_TRUE(BVToolManager::globalActionWithIdentifier("Delete")->validateMenuItem(nullptr));
    EXPECT_FALSE(BVToolManager::globalActionWithIdentifier("Delete")->validateToolbarItem(nullptr));
}

TEST_F(ToolbarTest, SyncIsEnabledOnlyForACloudThatCanBeReached)
{
    const auto sync = delegate->syncAction();
    ASSERT_NE(sync, nullptr);
    showRecording(T::inboxIdentifier());
    QStringList started;
    struct Case {
        int32_t mode;
        bool cloudSync;
        bool enabled;
    };
    // Enabled takes both conditions: mode 2 and a sync function. Modes 1 and 3 fail with a
    // function set, and mode 2 fails without one. The last row also clears the function, so the
    // application's action doesn't keep a reference to the local list after the test.
    const Case cases[] = {{1, true, false}, {2, true, true}, {3, true, false}, {2, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        BVPreferences::setSyncingMode(c.mode);
        if (c.cloudSync)
            sync->setCloudSync([&](BVBaseTasksOverviewController*) { started << "sync"; });
        else
            sync->setCloudSync(nullptr);
        EXPECT_EQ(sync->validate(), c.enabled);
        // Invoked in the disabled cases too, so the action itself has to refuse and can't rely on
        // a greyed-out button.
        sync->actionInvoked(nullptr);
    }
    // Only the enabled case started a run.
    EXPECT_EQ(started, QStringList({"sync"}));
}

TEST_F(ToolbarTest, TheSyncItemTurnsStopsAndShowsAnError)
{
    const auto sync = delegate->syncAction();
    BVMacAnimatedImageView* view = sync->syncView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(BVMacGlobalSyncAction::syncingAnimationIcons().size(), 12);
    // Taken before the first animation, as the reference for the resting image in the checks
    // below.
    const platform::Image still = view->contents();
    ASSERT_FALSE(still.isNull());
    EXPECT_EQ(sync->largeIconSize(), still.size());

    sync->startSyncAnimation();
    EXPECT_TRUE(view->isAnimating());
    // Called while the animation runs: it has to end the turning and leave the first error image
    // in the view.
    sync->showSyncError();
    EXPECT_FALSE(view->isAnimating());
    const QImage error = view->contents().representationForScale(1);
    EXPECT_EQ(
        error,
        BVMacGlobalSyncAction::syncingErrorAnimationIcons().first().representationForScale(1));
    // The error image must also differ from the resting one, or the user could not tell a failed
    // sync from an idle one.
    EXPECT_NE(error, still.representationForScale(1));
    // Starts from the error image this time, so stopping has to bring back the still image and not
    // whatever was shown before the start.
    sync->startSyncAnimation();
    sync->stopSyncAnimation();
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(view->contents().representationForScale(1), still.representationForScale(1));
}

TEST_F(ToolbarTest, ActionsActOnTheToolOnScreen)
{
    addTask(QStringLiteral("Buy milk"));
    addTask(QStringLiteral("Water the plants"));
    QList<QUrl> mailed;
    // Catches the mail links instead of opening them. The opener writes to a local list, so it has
    // to be removed before the test ends.
    platform::setUrlOpenerForTesting([&](const QUrl& url) {
        mailed << url;
        return true;
    });
    RecordingOverview& view = showRecording(T::inboxIdentifier());
    // Calls the action without validating it first, which puts the action's own handling of an
    // empty selection to the test.
    const auto invoke = [](const char* identifier) {
        BVToolManager::globalActionWithIdentifier(QLatin1String(identifier))
            ->actionInvoked(nullptr);
    };
    // Nothing selected: nothing deleted, nothing mailed.
    invoke("Delete");
    invoke("EmailTask");
    EXPECT_FALSE(view.calls.contains("performDeleteSelectedOverviewRows"));
    EXPECT_TRUE(mailed.isEmpty());

    view.selectedRow = BVIndexPath(0, 0);
    view.selectedRows = {BVIndexPath(0, 0)};
    invoke("EmailTask");
    // Only the list changes and selectedRow stays at (0, 0), so the different text of the second
    // mail comes from the number of rows in the list.
    view.selectedRows = {BVIndexPath(0, 0), BVIndexPath(0, 1)};
    invoke("EmailTask");
    // Fatal because the next lines index both entries.
    ASSERT_EQ(mailed.size(), 2);
    EXPECT_FALSE(mailed[0].toString(QUrl::FullyDecoded).contains("Multiple Tasks"));
    EXPECT_TRUE(mailed[1].toString(QUrl::FullyDecoded).contains("Multiple Tasks"))
        << qPrintable(mailed[1].toString());
    invoke("Delete");
    EXPECT_TRUE(view.calls.contains("performDeleteSelectedOverviewRows"));
    invoke("QuickEntry");
    EXPECT_TRUE(view.calls.contains("showQuickEntry")) << qPrintable(view.calls.join('\n'));
    platform::setUrlOpenerForTesting(nullptr);

    // Search leaves for the Search tool from any tool.
    giveEveryToolAScreen();
    // Begins with no tool on screen, the state in which Search is the only enabled action.
    BVToolManager::setActiveToolIdentifier(QString());
    invoke("Search");
    EXPECT_EQ(BVToolManager::activeToolIdentifier(), T::searchTasksIdentifier());
}

TEST_F(ToolbarTest, ASegmentClickRunsItsOwnActionOnlyWhileEnabled)
{
    BVMacToolbarController controller;
    BVMacToolbar toolbar(QStringLiteral("TestToolbar"));
    toolbar.setDelegate(&controller);
    giveEveryToolAScreen();
    delegate->switchToTool(T::inboxIdentifier());
    // Validated after the switch, so the segment states read below are those of the Inbox with
    // nothing selected.
    toolbar.validateVisibleItems();
    auto* search
        = dynamic_cast<BVMacToolbarItemGroup*>(toolbar.itemWithIdentifier("searchActionGroup"));
    auto* edit
        = dynamic_cast<BVMacToolbarItemGroup*>(toolbar.itemWithIdentifier("editActionGroup"));
    ASSERT_TRUE(search && edit);
    // Delete has nothing to delete: its segment is disabled and a click does nothing.
    EXPECT_FALSE(edit->control()->isEnabledForSegment(3));
    // The click reports false when it was refused, and the selected segment stays at -1, meaning
    // none.
    EXPECT_FALSE(edit->control()->performClickOnSegment(3));
    EXPECT_EQ(edit->control()->selectedSegment(), -1);
    // Search is the only segment of its group, hence 0. The change from the Inbox to the Search
    // tool proves that the click ran the action.
    EXPECT_TRUE(search->control()->performClickOnSegment(0));
    EXPECT_EQ(BVToolManager::activeToolIdentifier(), T::searchTasksIdentifier());
}

TEST_F(ToolbarTest, TheDisplayModeAndSizeAreKeptAndOfferedInTheContextMenu)
{
    BVMacToolbarController controller;
    {
        // The inner scope destroys this toolbar before the second one with the same name is made,
        // so the settings have to come from what was saved.
        BVMacToolbar toolbar(QStringLiteral("SavedToolbar"));
        toolbar.setAutosavesConfiguration(true);
        toolbar.setDelegate(&controller);
        EXPECT_EQ(toolbar.displayMode(), BVMacToolbar::DisplayModeIconAndLabel);
        std::unique_ptr<QMenu> menu(toolbar.createCustomizationMenu(nullptr));
        QStringList titles;
        // Separators are left out and a checked entry is marked with "*", so one comparison covers
        // titles, order and the current mode.
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                titles << action->text() + (action->isChecked() ? "*" : "");
        EXPECT_EQ(titles,
                  QStringList({"Icon and Text*", "Icon Only", "Text Only", "Use Small Size"}));
        // These positions count separators, unlike the titles above. Index 1 is "Icon Only" and
        // the last entry is "Use Small Size".
        menu->actions()[1]->trigger();
        menu->actions().last()->trigger();
        EXPECT_EQ(toolbar.displayMode(), BVMacToolbar::DisplayModeIconOnly);
        EXPECT_EQ(toolbar.sizeMode(), BVMacToolbar::SizeModeSmall);
    }
    BVMacToolbar again(QStringLiteral("SavedToolbar"));
    // No mode is set on this toolbar, so the values checked next can only be restored ones.
    again.setAutosavesConfiguration(true);
    EXPECT_EQ(again.displayMode(), BVMacToolbar::DisplayModeIconOnly);
    EXPECT_EQ(again.sizeMode(), BVMacToolbar::SizeModeSmall);
    // The application's toolbar keeps its own settings.
    EXPECT_EQ(delegate->toolbar()->displayMode(), BVMacToolbar::DisplayModeIconAndLabel);
}
