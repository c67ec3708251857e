// The application shell headless: tool registration, switching, badges, the menu's enabling and
// checklists, the status bar, quitting, and a database it must not work on.
#include "ApplicationFixture.h"
#include "EventLoop.h"
#include "LogCapture.h"
#include "SqlTrace.h"

#include "app/BVMacBadgeManager.h"
#include "app/BVMacSourceListCell.h"
#include "app/BVMacSourceListController.h"
#include "app/BVMacStatusBar.h"
#include "app/BVMainWindow.h"
#include "model/BVObjectManager.h"
#include "model/BVCategory.h"
#include "model/BVPlainTextTaskImporter.h"
#include "model/BVPreferences.h"
#include "model/BVProject.h"
#include "model/BVSchemaManager.h"
#include "model/BVTask.h"
#include "overview/BVAccessibleText.h"
#include "overview/BVBaseTasksOverviewController.h"
#include "overview/BVToolGroup.h"
#include "detail/BVMacImageChoiceView.h"
#include "screens/BVMacTaskOverviewCell.h"
#include "overview/BVTasksOverviewModel.h"
#include "values/EXChoiceList.h"
#include "platform/ImageView.h"
#include "platform/ScrollView.h"
#include "platform/TextField.h"
#include "storage/EXBroker.h"
#include "storage/EXSyncedDevice.h"
#include "storage/NXSessionFactory.h"
#include "syncclient/BVClientSyncManager.h"
#include "toolkit/BVMacBadgeLabel.h"
#include "toolkit/BVMacImage.h"
#include "toolkit/BVMacTableView.h"
#include "toolkit/BVMacTextChoiceField.h"
#include "toolkit/BVMacTextField.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"
#include "values/NXEnvironment.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QThreadPool>

#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace {

using T = BVBrivantaTools;

BVMacSourceListCell*
sidebarCell(BVBrivantaApplicationDelegate& delegate, int64_t section, int64_t row)
{
    // Null both when the table gives no cell and when the cell is of another class, so a caller
    // has to check the result unless the row is known to be there.
    return dynamic_cast<BVMacSourceListCell*>(
        delegate.sourceList()->cellForRowAtIndexPath(BVIndexPath(section, row)));
}

// The badge a sidebar row shows; null when it shows none.
QString badgeOf(BVBrivantaApplicationDelegate& delegate, int64_t section, int64_t row)
{
    BVMacSourceListCell* cell = sidebarCell(delegate, section, row);
    // A missing cell and a hidden badge give the same null string, so a test that expects no badge
    // does not by itself prove that the row exists.
    if (!cell || cell->badgeLabelView()->isHidden())
        return QString();
    return cell->badgeLabelView()->stringValue();
}

} // namespace

TEST_F(ApplicationFixture, RegistersTheSidebarGroupsAndTheirTools)
{
    // Chosen before the first stage runs, so that the sidebar is built with Organize already
    // switched off.
    BVPreferences::setShowOrganize(false);
    ASSERT_TRUE(awake());
    const QList<QPair<QString, QStringList>> expected = {
        {T::groupCollectIdentifier(), {T::inboxIdentifier()}},
        {T::groupFocusIdentifier(),
         {T::todayIdentifier(), T::scratchIdentifier(), T::projectsIdentifier(),
          T::categoriesIdentifier()}},
        {T::groupReviewIdentifier(),
         {T::organizeIdentifier(), T::calendarIdentifier(), T::prioritiesIdentifier(),
          T::assignedIdentifier(), T::flaggedIdentifier(), T::somedayIdentifier()}},
        {T::groupMoreIdentifier(), {T::archiveIdentifier()}},
    };
    // Fatal on a mismatch, because the loop below uses the positions of the expected list to ask
    // for groups and sections.
    ASSERT_EQ(BVToolManager::countGroups(), expected.size());
    BVMacTableView* sidebar = delegate->sourceList();
    ASSERT_EQ(sidebar->numberOfSections(), expected.size());
    for (int g = 0; g < expected.size(); ++g) {
        const auto group = BVToolManager::groupAtIndex(g);
        EXPECT_EQ(group->identifier(), expected[g].first);
        EXPECT_FALSE(group->label().isEmpty());
        QStringList tools;
        for (const auto& tool : group->tools()) {
            tools << tool->identifier();
            EXPECT_FALSE(tool->userDefaultsKey().isEmpty()) << qPrintable(tool->identifier());
            EXPECT_TRUE(tool->icon()) << qPrintable(tool->identifier());
        }
        // List equality compares order as well, so this also fixes which row each tool has. The
        // other tests lean on that order: (0, 0) is Inbox, (1, 0) is Today and (1, 1) is Scratch.
        EXPECT_EQ(tools, expected[g].second);
        // The switched-off Organize still counts here: the Review section has six rows, not five.
        EXPECT_EQ(sidebar->numberOfRowsInSection(g), expected[g].second.size());
        EXPECT_EQ(sidebar->headerHeightForSection(g), 25);
    }
    // Thirteen tools: the twelve with rows and Search, which has none.
    const auto search = BVToolManager::toolWithIdentifier(T::searchTasksIdentifier());
    ASSERT_TRUE(search);
    EXPECT_EQ(search->label(), QStringLiteral("Search"));
    EXPECT_TRUE(search->userDefaultsKey().isEmpty());
    EXPECT_EQ(BVToolManager::startupToolIdentifier(), T::todayIdentifier());
    // A tool switched off keeps its row, hidden by the filter.
    EXPECT_FALSE(BVToolManager::toolWithIdentifier(T::organizeIdentifier())->isVisible());
    // Section 2 is the Review group, with Organize in row 0 and Calendar in row 1. The filter has
    // to hide the first and leave its neighbour alone.
    EXPECT_TRUE(sidebar->isRowFiltered(BVIndexPath(2, 0)));
    EXPECT_FALSE(sidebar->isRowFiltered(BVIndexPath(2, 1)));
    EXPECT_EQ(sidebarCell(*delegate, 0, 0)->titleView()->stringValue(), QStringLiteral("Inbox"));
}

TEST_F(ApplicationFixture, SwitchingTools)
{
    struct Case {
        const char* name;
        QStringList steps; // "<nil>", "<previous>", or a tool identifier
        QString active;
        bool shown; // whether the tool area shows the active tool's view
    };
    const QString unknown = QStringLiteral("FOCUS/NoSuchTool");
    // The cases run in order on one delegate, so each begins with the tool the case before left
    // active. Where the outcome depends on the starting tool, the case switches to that tool as
    // its own first step.
    const QList<Case> cases = {
        {"nil gives the start-up tool", {QStringLiteral("<nil>")}, T::todayIdentifier(), true},
        {"a tool", {T::inboxIdentifier()}, T::inboxIdentifier(), true},
        {"Search and back",
         {T::inboxIdentifier(), T::searchTasksIdentifier(), QStringLiteral("<previous>")},
         T::inboxIdentifier(),
         true},
        {"a hidden tool by identifier", {T::organizeIdentifier()}, T::organizeIdentifier(), true},
        {"an unknown tool changes nothing",
         {T::archiveIdentifier(), unknown},
         T::archiveIdentifier(),
         true},
        {"a tool without a screen's delegate",
         {T::inboxIdentifier(), T::calendarIdentifier()},
         T::calendarIdentifier(),
         false},
    };
    BVPreferences::setShowOrganize(false);
    ASSERT_TRUE(awake());
    giveEveryToolAScreen();
    // This has to come after giveEveryToolAScreen(), which has just registered a delegate for
    // Calendar that the null now takes the place of. The last case then gets a tool that becomes
    // active while the tool area stays empty.
    BVMacToolOverviewDelegateFactory::registerMacOverviewDelegate(nullptr, T::calendarIdentifier());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& step : c.steps) {
            if (step == QLatin1String("<nil>"))
                delegate->switchToTool(QString());
            else if (step == QLatin1String("<previous>"))
                delegate->switchToPreviouslyActiveTool();
            else
                delegate->switchToTool(step);
        }
        EXPECT_EQ(BVToolManager::activeToolIdentifier(), c.active);
        const auto tool = BVToolManager::toolWithIdentifier(c.active);
        platform::View* view = shownView();
        EXPECT_EQ(view != nullptr, c.shown);
        if (c.shown) {
            // The tool knows its screen as a BVOverview and the holder knows it as a
            // platform::View. The cast brings both to one pointer type, so that the comparison
            // asks whether they are the same object.
            EXPECT_EQ(dynamic_cast<BVOverview*>(view), tool->overview());
            EXPECT_EQ(view->frame(), delegate->toolHolder()->bounds());
            EXPECT_EQ(delegate->activeOverviewController(), tool->overviewController().get());
        }
        // Checked after every case, the one with the empty area included, so that a view left
        // behind under the new one is noticed even though shownView() looks at the first only.
        EXPECT_LE(delegate->toolHolder()->subviews().size(), 1);
    }
}

TEST_F(ApplicationFixture, SwitchingToTheSameToolAgainRerunsItsHooksOnOneView)
{
    ASSERT_TRUE(awake());
    giveEveryToolAScreen();
    auto controller = std::make_shared<RecordingController>();
    // Put in place before the first switch, so that the recording starts with the load call that
    // comes with making the screen.
    BVToolManager::toolWithIdentifier(T::todayIdentifier())->setOverviewController(controller);
    delegate->switchToTool(T::todayIdentifier());
    delegate->switchToTool(T::todayIdentifier());
    // The first switch gives the first three calls. The second takes the shown tool down and
    // brings it up again, which gives the other four, without a second load because the screen is
    // already there.
    EXPECT_EQ(controller->calls,
              QStringList({"load", "willAppear", "didAppear", "willDisappear", "didDisappear",
                           "willAppear", "didAppear"}));
    EXPECT_EQ(screens->made, 1);
    // Leaving and coming back keeps the view.
    delegate->switchToTool(T::inboxIdentifier());
    delegate->switchToTool(T::todayIdentifier());
    // One screen for Today and one for Inbox: the first visit to Inbox adds the second, and coming
    // back to Today adds none.
    EXPECT_EQ(screens->made, 2);
    EXPECT_EQ(controller->calls.count(QStringLiteral("load")), 1);
}

TEST_F(ApplicationFixture, LaunchShowsTodayInACentredWindowAndQuitKeepsItsFrame)
{
    ASSERT_TRUE(awake());
    giveEveryToolAScreen();
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(BVToolManager::activeToolIdentifier(), T::todayIdentifier());
    EXPECT_EQ(delegate->sourceList()->indexPathForSelectedRow(), BVIndexPath(1, 0));
    // Nothing stored: 960 x 600 and the toolbar (shrunk to a smaller screen), centred on the
    // screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = delegate->window()->geometry();
    // The chrome height includes the menu bar, but the expected window height adds only the rest
    // of it to the 600, so the menu bar is taken off here.
    const int toolbar = delegate->window()->chromeHeight() - delegate->window()->menuBarHeight();
    EXPECT_GT(toolbar, 0);
    // boundedTo() takes the smaller value of each side. With a toolbar of 40, a 1920 x 1080 screen
    // would give 960 x 640, and an 800 x 600 screen would give 800 x 600.
    EXPECT_EQ(frame.size(), QSize(960, 600 + toolbar).boundedTo(screen.size()));
    // QRect::center() works in whole pixels, so an even and an odd length can put the centres one
    // pixel apart. The 2 allows for that on both axes.
    EXPECT_LE((frame.center() - screen.center()).manhattanLength(), 2);
    delegate->window()->setGeometry(QRect(40, 50, 900, 500));
    EXPECT_EQ(delegate->applicationShouldTerminate(),
              BVBrivantaApplicationDelegate::TerminateReply::Now);
    delegate->applicationWillTerminate();
    // TearDown() ends the application whenever this flag is set. A test that has ended it already
    // must clear the flag, or it would be ended twice.
    started = false;
    EXPECT_EQ(BVPreferences::mainWindowWidth(), 900);
    // The stored height is that of the whole window geometry, 500 in and 500 out. The toolbar is
    // not taken off, although at a first launch it is added to the 600.
    EXPECT_EQ(BVPreferences::mainWindowHeight(), 500);
    EXPECT_EQ(BVPreferences::mainWindowX(), 40);
    EXPECT_FALSE(BVSchemaManager::schemaBroker());
}

TEST_F(ApplicationFixture, InputThatComesAfterTheDatabaseClosedAtQuitIsDropped)
{
    // A quit closes the database before the event loop ends: a click or key already queued (a
    // person still clicking as the session logs out) must not reach the screens, which read
    // through the closed database.
    ASSERT_TRUE(awake());
    giveEveryToolAScreen();
    delegate->applicationDidFinishLaunching();
    // The cell and its centre are taken while the application still runs, because the events below
    // are sent after the quit. The delegate stays alive until TearDown(), and the sidebar with it.
    BVMacSourceListCell* inbox = sidebarCell(*delegate, 0, 0);
    ASSERT_TRUE(inbox);
    const QPointF centre = inbox->rect().center();
    delegate->applicationWillTerminate();
    started = false;
    // A click needs both halves. A release still names the left button as its cause, but that
    // button no longer belongs to the buttons held down, hence Qt::NoButton in the second round.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, centre, inbox->mapToGlobal(centre), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        // sendEvent() delivers at once without the event queue, so the checks below can follow
        // directly and no event loop has to run.
        QCoreApplication::sendEvent(inbox, &click);
    }
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(delegate->sourceList(), &key);
    // Today was active at launch and must still be. The click aimed at Inbox and the Down key
    // would each have led away from it.
    EXPECT_EQ(BVToolManager::activeToolIdentifier(), T::todayIdentifier());
    // Nor does a switch asked for in code (a link, a menu) run once the database is closed.
    delegate->switchToTool(T::inboxIdentifier());
    EXPECT_EQ(BVToolManager::activeToolIdentifier(), T::todayIdentifier());
}

TEST_F(ApplicationFixture, QuittingDuringABackgroundSyncWaitsForTheRunToEnd)
{
    ASSERT_TRUE(awake());
    // The quit has something to wait for only with all of this in place: a broker for the devices,
    // a server device with its details stored, automatic syncing switched on and a run marked as
    // in progress.
    BVClientSyncManager::setDeviceBroker(BVSchemaManager::schemaBroker());
    auto device = BVClientSyncManager::createServerDevice(BVClientSyncManager::kPeerDeviceType);
    ASSERT_TRUE(BVClientSyncManager::updateServerDevice(device, "token", "Desk"));
    BVPreferences::setAutoSyncing(true);
    BVClientSyncManager::setSyncInProgress(true);
    LogCapture log;
    // The call returns although the run goes on. The request is only remembered, which the next
    // two checks show: the flag is set and the log has no line about terminating yet.
    delegate->terminate(0);
    EXPECT_TRUE(delegate->terminateAfterSynchronization());
    EXPECT_FALSE(log.contains("DEBUG: Application will terminate"));
    // The run ends on its worker thread, which tells the delegate from there.
    std::thread worker([&] {
        // The flag is cleared before the delegate is told, so that no run counts as in progress
        // any more when the delegate acts on the news.
        BVClientSyncManager::setSyncInProgress(false);
        delegate->syncingDidFinishOnMainThread(false);
    });
    worker.join();
    // Joining the worker is not enough. The delegate's answer to a call from another thread may
    // still be waiting for this thread, so its event loop runs until the log line appears.
    EXPECT_TRUE(runEventLoopUntil([&] { return log.contains("DEBUG: Application will terminate"); }));
    started = false;
}

TEST_F(ApplicationFixture, BadgesCountAndAnUpdateKeepsTheSidebarsSelectionAndHiddenRows)
{
    ASSERT_TRUE(awake());
    QList<int64_t> launcher;
    BVBadgeManager::setInstance(
        std::make_shared<BVMacBadgeManager>([&launcher](int64_t n) { launcher << n; }));
    BVBadgeManager::instance()->updateAllBadgeValues();
    // The launcher is told the 0, while the sidebar rows show no badge at all. One update makes
    // exactly one call.
    EXPECT_EQ(launcher, QList<int64_t>({0}));
    EXPECT_TRUE(badgeOf(*delegate, 1, 0).isNull()) << "no badge, not 0, for nothing due";
    EXPECT_TRUE(badgeOf(*delegate, 0, 0).isNull()) << "no badge for an empty Inbox";

    QStringList subjects;
    for (int i = 0; i < 12; ++i)
        subjects << QStringLiteral("Due %1").arg(i);
    const QDateTime today = EXDateFactory::today(EXCalendar::currentCalendar()).addSecs(8 * 3600);
    for (const auto& task : BVPlainTextTaskImporter::importTasksFromStrings(subjects)) {
        task->setDue(today);
        ASSERT_TRUE(BVObjectManager::addTask(*task));
    }
    // The selection is put on Scratch, a different row from the one whose badge is about to
    // change, so that an update which moved or dropped it would be seen.
    delegate->sourceList()->performSelectRowAtIndexPath(BVIndexPath(1, 1));
    // These are the rows to hide, and they include both the selected row and Today's own. The
    // update then has to set a badge on a hidden row without bringing it back.
    delegate->sourceList()->filterRowsWithIndexPaths(
        QSet<BVIndexPath>({BVIndexPath(0, 0), BVIndexPath(1, 0), BVIndexPath(1, 1)}));
    // Forgets the 0 from the first update, so that the list compared next holds the calls of the
    // second update alone.
    launcher.clear();
    BVBadgeManager::instance()->updateAllBadgeValues();
    EXPECT_EQ(launcher, QList<int64_t>({12}));
    EXPECT_EQ(badgeOf(*delegate, 1, 0), QStringLiteral("12"));
    EXPECT_EQ(delegate->sourceList()->indexPathForSelectedRow(), BVIndexPath(1, 1));
    EXPECT_EQ(delegate->sourceList()->indexPathsOfFilteredRows(),
              QSet<BVIndexPath>({BVIndexPath(0, 0), BVIndexPath(1, 0), BVIndexPath(1, 1)}));
}

TEST_F(ApplicationFixture, TheStartShowsTodaysCountOnTheLauncherAndSidebarFromTodaysFirstList)
{
    // The start does not count today's tasks: the count is the length of the list Today shows
    // first, read ahead, and it reaches the launcher and Today's row (badge and spoken text) by
    // the end of the launch, as it would counted.
    ASSERT_TRUE(awake());
    const QDateTime today = EXDateFactory::today(EXCalendar::currentCalendar()).addSecs(8 * 3600);
    for (const auto& task :
         BVPlainTextTaskImporter::importTasksFromStrings({"Pay bill", "Call back", "Water"})) {
        task->setDue(today);
        ASSERT_TRUE(BVObjectManager::addTask(*task));
    }
    for (const auto& task : BVPlainTextTaskImporter::importTasksFromStrings({"Someday"})) {
        task->setDue(today.addDays(9));
        ASSERT_TRUE(BVObjectManager::addTask(*task));
    }
    // The first start served only to fill the database. Ending it and making a new delegate gives
    // a start that finds three tasks due today and one due nine days later, which must not be
    // counted.
    delegate->applicationWillTerminate();
    delegate = std::make_unique<BVBrivantaApplicationDelegate>();
    // The readings ahead begin only once the first stage is over, as on a busy machine.
    std::promise<void> release;
    // share() turns the future into one that can be copied, which std::function requires of what
    // it holds, and lets several readings wait on the same release.
    BVObjectManager::setBackgroundStartHookForTesting(
        [begin = release.get_future().share()] { begin.wait(); });
    // The readings are held back until the next line, so a first stage that waited for them would
    // hang here. Should the assertion fail, the promise is destroyed on the way out, which ends
    // the waits as well.
    ASSERT_TRUE(awake());
    release.set_value();
    BVObjectManager::joinTodayReadingsForTesting();
    // Taken away only once no reader can still be inside it.
    QThreadPool::globalInstance()->waitForDone();
    BVObjectManager::setBackgroundStartHookForTesting({});
    QList<int64_t> launcher;
    BVBadgeManager::setInstance(
        std::make_shared<BVMacBadgeManager>([&launcher](int64_t n) { launcher << n; }));
    giveEveryToolAScreen();
    // The trace starts after the readings ahead are over and just before the launch, so it sees
    // only the statements of the launch on this session.
    SqlTrace trace(BVObjectManager::userBroker()->session());
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(BVToolManager::activeToolIdentifier(), T::todayIdentifier());
    // Exactly one call with 3: a 0 sent first and corrected later, or the same number sent twice,
    // would fail as well.
    EXPECT_EQ(launcher, QList<int64_t>({3}));
    EXPECT_EQ(badgeOf(*delegate, 1, 0), QStringLiteral("3"));
    EXPECT_EQ(trace.count(QStringLiteral("SELECT COUNT(*) FROM bv_task AS task INNER JOIN")), 0)
        << "counted, not taken from the list";
    // A screen reader asking later hears the same count.
    EXPECT_EQ(delegate->sourceListController()->accessibleTextForRowAtIndexPath(
                  delegate->sourceList(), BVIndexPath(1, 0)),
              BVAccessibleText::toolRow(BVToolManager::toolWithIdentifier(T::todayIdentifier())
                                            ->label(),
                                        3));
    // Later changes are counted as before.
    for (const auto& task : BVPlainTextTaskImporter::importTasksFromStrings({"Post"})) {
        task->setDue(today);
        ASSERT_TRUE(BVObjectManager::addTask(*task));
    }
    launcher.clear();
    BVBadgeManager::instance()->updateAllBadgeValues();
    // The three tasks from before and "Post". The first number came from the list, this one has to
    // come from the database again.
    EXPECT_EQ(launcher, QList<int64_t>({4}));
    EXPECT_EQ(badgeOf(*delegate, 1, 0), QStringLiteral("4"));
}

TEST_F(ApplicationFixture, TheStartBuildsOnlyTheRowsOfTodaysListThatShow)
{
    // More tasks due today than the list has room for: before the first picture, the rows built
    // are those of the part of the list that shows under the title bar, none beyond it and none
    // built for a taller list and then put aside.
    ASSERT_TRUE(awake());
    const QDateTime today = EXDateFactory::today(EXCalendar::currentCalendar()).addSecs(8 * 3600);
    QStringList names;
    for (int i = 1; i <= 40; ++i)
        names << QStringLiteral("Task %1").arg(i);
    for (const auto& task : BVPlainTextTaskImporter::importTasksFromStrings(names)) {
        task->setDue(today);
        ASSERT_TRUE(BVObjectManager::addTask(*task));
    }
    // giveEveryToolAScreen() is left out on purpose here, so Today gets the screen the application
    // itself supplies, with a real list of tasks in it.
    delegate->applicationDidFinishLaunching();
    ASSERT_EQ(BVToolManager::activeToolIdentifier(), T::todayIdentifier());
    auto* screen = dynamic_cast<BVMacTabularOverview*>(
        BVToolManager::toolWithIdentifier(T::todayIdentifier())->overview());
    ASSERT_NE(screen, nullptr);
    BVMacTableView& table = *screen->overviewTableView();
    ASSERT_NE(table.enclosingScrollView(), nullptr);
    const QRectF shown = table.enclosingScrollView()->documentVisibleRect();
    ASSERT_GT(shown.height(), 0);
    const QList<BVMacTableViewCell*> cells = table.visibleCells();
    // Without this the loop below would pass on an empty list, having checked nothing.
    ASSERT_FALSE(cells.isEmpty());
    for (const BVMacTableViewCell* cell : cells)
        EXPECT_TRUE(cell->frame().intersects(shown))
            << "row " << cell->indexPath().row() << " at " << cell->frame().top() << " below "
            << shown.bottom();
    // Together with the loop this bounds the rows from both sides: none lies outside the visible
    // part, and the last one reaches its lower edge or beyond. It relies on the cells being listed
    // from top to bottom.
    EXPECT_GE(cells.last()->frame().bottom(), shown.bottom()) << "the rows fill the list";
    // The table's count takes in cell views that are not on show, as the search test relies on
    // too, so a row built and then dropped would make it larger than the list of visible cells.
    EXPECT_EQ(table.numberOfCellViews(), int64_t(cells.size()))
        << "no row was built and then put aside";
}

TEST_F(ApplicationFixture, TheFirstSearchShowsItsRowsInCellsMadeAheadWithWhatChangedMeanwhile)
{
    ASSERT_TRUE(awake());
    std::vector<std::shared_ptr<BVTask>> tasks = BVPlainTextTaskImporter::importTasksFromStrings(
        {"pack tent", "pack stove", "pack boots", "buy milk"});
    for (const auto& task : tasks)
        ASSERT_TRUE(BVObjectManager::addTask(*task));
    delegate->switchToTool(T::searchTasksIdentifier());
    const auto tool = BVToolManager::toolWithIdentifier(T::searchTasksIdentifier());
    auto* screen = dynamic_cast<BVMacTabularOverview*>(tool->overview());
    ASSERT_NE(screen, nullptr);
    BVMacTableView& table = *screen->overviewTableView();
    // Made while idle once the screen is drawn.
    ASSERT_TRUE(runEventLoopUntil([&] { return table.numberOfCellViews() > 0; }));
    // Kept for the last check of the test. The three rows the search finds must fit into these
    // cells, otherwise the table would have to make more and the number would grow.
    const int64_t ahead = table.numberOfCellViews();
    EXPECT_TRUE(table.visibleCells().isEmpty());

    // Changes that come in before the first key: a task renamed, a category added.
    tasks[1]->setName(QStringLiteral("pack gas stove"));
    // The new name still matches "pack", so the task has to turn up in the search, but under the
    // name it got after the cells were made.
    ASSERT_TRUE(BVObjectManager::saveTask(*tasks[1]));
    auto calls = BVObjectManager::newCategory();
    calls->setName(QStringLiteral("Calls"));
    ASSERT_TRUE(BVObjectManager::addCategory(*calls));
    // And a project made meanwhile for one task: its row's project line, built ahead, names it.
    auto trip = BVObjectManager::newProject();
    trip->setName(QStringLiteral("Trip"));
    ASSERT_TRUE(BVObjectManager::addProject(*trip));
    // The project is added before the task refers to it, so the task is saved with the oid of a
    // project that the database already holds.
    tasks[0]->setProjectRef(trip->oid());
    ASSERT_TRUE(BVObjectManager::saveTask(*tasks[0]));

    auto* controller = dynamic_cast<BVBaseTasksOverviewController*>(
        tool->overviewController().get());
    ASSERT_NE(controller, nullptr);
    controller->overviewDidSearchForString(QStringLiteral("pack"));
    auto* model = dynamic_cast<BVTasksOverviewModel*>(controller->overviewModel().get());
    ASSERT_NE(model, nullptr);
    QStringList shown, wanted;
    for (BVMacTableViewCell* cell : table.visibleCells()) {
        auto* row = dynamic_cast<BVMacTaskOverviewCell*>(cell);
        ASSERT_NE(row, nullptr);
        shown << row->titleView()->stringValue();
        // The title on the cell and the name in the model are gathered for the same index path,
        // which shows whether a cell made ahead was filled with the current task.
        wanted << model->taskAtIndexPath(row->indexPath())->name();
        const auto categories = row->categoryIndicatorView()->choiceSet();
        ASSERT_TRUE(categories);
        // The choices are looked up by the category's oid written as text. A negative index would
        // mean that the list of choices dates from before the category was added.
        EXPECT_GE(categories->indexForItemWithValue(QString::number(calls->oid())), 0)
            << "a category added meanwhile is offered";
        // If no row had this title the checks inside would be skipped in silence. The comparison
        // of the sorted names below rules that out.
        if (row->titleView()->stringValue() == QStringLiteral("pack tent")) {
            EXPECT_FALSE(row->projectChoiceView()->isHidden());
            EXPECT_EQ(row->projectChoiceView()->stringValue(), QStringLiteral("Trip"));
        }
    }
    // Sorted because the order of the results is not what is tested. The names have to include the
    // renamed task and leave out "buy milk".
    shown.sort();
    wanted.sort();
    EXPECT_EQ(shown, (QStringList {"pack boots", "pack gas stove", "pack tent"}));
    EXPECT_EQ(shown, wanted);
    EXPECT_EQ(table.numberOfCellViews(), ahead) << "the rows took the cells made ahead";
}

TEST_F(ApplicationFixture, NewTaskIsEnabledOnlyInAnEditableTaskList)
{
    ASSERT_TRUE(awake());
    giveEveryToolAScreen();
    const auto newTask = delegate->menuItem(QStringLiteral("newTaskMenuItem"));
    const auto goToInsertRow = delegate->menuItem(QStringLiteral("goToInsertRowMenuItem"));
    ASSERT_TRUE(newTask && goToInsertRow);
    delegate->switchToTool(T::inboxIdentifier());
    EXPECT_TRUE(delegate->validateMenuItem(newTask.get()));
    auto* inbox = dynamic_cast<BVBaseTasksOverviewController*>(delegate->activeOverviewController());
    ASSERT_NE(inbox, nullptr);
    // Both commands depend on the list being editable, not just on the tool being a task list: the
    // same Inbox that allowed a new task a moment ago must now refuse it.
    inbox->setEditable(false);
    EXPECT_FALSE(delegate->validateMenuItem(newTask.get()));
    EXPECT_FALSE(delegate->validateMenuItem(goToInsertRow.get()));
    inbox->setEditable(true);
    // Enabled again without switching tools, so the answer follows the list's present state and
    // not the state at the time of the switch.
    EXPECT_TRUE(delegate->validateMenuItem(newTask.get()));
    // A tool whose screen holds no task list.
    BVToolManager::toolWithIdentifier(T::calendarIdentifier())
        ->setOverviewController(std::make_shared<RecordingController>());
    // The controller now in place derives straight from BVOverviewController and is no
    // BVBaseTasksOverviewController. It was set before the switch, so that it is the active one
    // when the menu is validated.
    delegate->switchToTool(T::calendarIdentifier());
    EXPECT_FALSE(delegate->validateMenuItem(newTask.get()));
    EXPECT_FALSE(delegate->validateMenuItem(goToInsertRow.get()));
    // A selected-task command needs a selected task.
    EXPECT_FALSE(delegate->validateMenuItem(
        delegate->menuItem(QStringLiteral("markAsFlaggedMenuItem")).get()));
}

TEST_F(ApplicationFixture, MenuTitlesAreLocalisedOnlyWhenTheyAreBracketedKeys)
{
    // localizeMenu() is static and gets a menu of its own here, before any start-up stage has run.
    // The application's real menu is looked at only at the end, after awake().
    platform::Menu menu;
    const QStringList titles
        = {"${MenuPreferences}", "${}", "MenuPreferences", "${MenuQuit", "${NoSuchKey}"};
    for (const QString& title : titles)
        menu.addItem(std::make_shared<platform::MenuItem>(title));
    BVBrivantaApplicationDelegate::localizeMenu(menu);
    QStringList result;
    for (const auto& item : menu.items())
        result << item->title();
    // The first title is looked up. An empty key, a key without brackets and a bracket left open
    // stay as they are. A key with no translation loses its brackets and shows as the bare key.
    EXPECT_EQ(result,
              QStringList({QStringLiteral("Preferences…"), "${}", "MenuPreferences", "${MenuQuit",
                           "NoSuchKey"}));
    ASSERT_TRUE(awake());
    EXPECT_EQ(delegate->menuItem(QStringLiteral("quitMenuItem"))->title(),
              QStringLiteral("Quit Brivanta"));
}

TEST_F(ApplicationFixture, TheChecklistMenuFollowsChecklistsOnly)
{
    ASSERT_TRUE(awake());
    BVProject checklist;
    checklist.setOid(41);
    // The checks below treat the project with status 9 as a checklist and the one with status 1 as
    // an ordinary project.
    checklist.setStatus(9);
    checklist.setName(QStringLiteral("${Miscellaneous}"));
    BVProject project;
    project.setOid(42);
    project.setStatus(1);
    project.setName(QStringLiteral("Garden"));
    const auto holder = delegate->menuItem(QStringLiteral("pasteFromChecklistMenuItem"));
    ASSERT_TRUE(holder->hasSubmenu());
    // The submenu may hold items of its own, so the later counts are compared with this number and
    // not with fixed ones.
    const int64_t before = holder->submenu()->numberOfItems();

    delegate->cacheMenuItemForInsertedChecklist(project);
    delegate->cacheMenuItemForUpdatedChecklist(project);
    EXPECT_EQ(holder->submenu()->numberOfItems(), before);
    delegate->cacheMenuItemForInsertedChecklist(checklist);
    // The second insertion of the same checklist must not add a second item: the count goes up by
    // one for the two calls.
    delegate->cacheMenuItemForInsertedChecklist(checklist);
    ASSERT_EQ(holder->submenu()->numberOfItems(), before + 1);
    // Items are found by the project's oid, 41, which is also the item's tag. The bracketed name
    // was translated on the way in, as menu titles are.
    const auto item = delegate->checklistMenuItems().value(41);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title(), QStringLiteral("Miscellaneous"));
    EXPECT_EQ(item->tag(), 41);
    checklist.setName(QStringLiteral("Packing"));
    delegate->cacheMenuItemForUpdatedChecklist(checklist);
    // This is the pointer fetched before the update, so the check shows that the existing item was
    // renamed in place and not replaced by a new one.
    EXPECT_EQ(item->title(), QStringLiteral("Packing"));
    delegate->cacheMenuItemForDeletedChecklist(checklist);
    EXPECT_EQ(holder->submenu()->numberOfItems(), before);
    EXPECT_FALSE(delegate->checklistMenuItems().contains(41));
}

// A sidebar row makes its badge with its first count; it must then look and sit as a badge made
// with the row, through counts, their removal and selection in any order.
TEST(SourceListCell, ABadgeMadeWithTheFirstCountIsTheOneMadeWithTheRow)
{
    // An empty optional leaves that property alone in this step, while a null QString inside the
    // optional is a real call that removes the badge. So {{}, true} only selects, and {QString(),
    // {}} only takes the count away.
    struct Step {
        std::optional<QString> count; // set, or null for none
        std::optional<bool> selected;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"never a count", {{QString(), {}}, {{}, true}}},
        {"a count", {{QString("3"), {}}}},
        {"selected, then a count", {{{}, true}, {QString("12"), {}}}},
        {"a count, selected, a longer count, none", {{QString("7"), {}}, {{}, true},
                                                      {QString("1024"), {}},
                                                      {QString(), {}}}},
        {"a count, removed, selected, counted again", {{QString("5"), {}}, {QString(), {}},
                                                        {{}, true}, {QString("5"), false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BVMacSourceListCell late;
        BVMacSourceListCell early;
        // Called for its effect alone: asking for the badge view makes it now, before the frame,
        // the title or any step. The other cell gets its badge only when a step first needs it.
        early.badgeLabelView();
        for (BVMacSourceListCell* cell : {&late, &early}) {
            cell->setFrame(QRectF(0, 0, 200, 29));
            cell->setTitle(QStringLiteral("Scratchboard"));
            for (const Step& step : c.steps) {
                if (step.count)
                    cell->setBadgeValue(*step.count);
                if (step.selected)
                    cell->setSelected(*step.selected);
            }
        }
        EXPECT_EQ(late.titleView()->frame(), early.titleView()->frame());
        // grab() draws a cell without it being on the screen, so the two are compared pixel by
        // pixel as well as by their properties.
        EXPECT_EQ(late.grab().toImage(), early.grab().toImage());
        // Asked for only after the pictures have been compared, since in the case without a count
        // this call may be what makes the late badge.
        BVMacBadgeLabel* badge = late.badgeLabelView();
        EXPECT_EQ(badge->isHidden(), early.badgeLabelView()->isHidden());
        EXPECT_EQ(badge->stringValue(), early.badgeLabelView()->stringValue());
        EXPECT_EQ(badge->frame(), early.badgeLabelView()->frame());
        EXPECT_EQ(badge->isSelected(), early.badgeLabelView()->isSelected());
        // A badge made late must still come last among the subviews, after the title and the icon,
        // whatever the steps were.
        EXPECT_EQ(late.contentView()->subviews(), (QList<platform::View*>{
                                                      late.titleView(), late.iconView(), badge}));
    }
}

TEST(StatusBar, CentresTheMessageBetweenMarginsOfTheIconsWidth)
{
    BVMacStatusBar bar(QRectF(0, 0, 300, 22));
    EXPECT_TRUE(bar.iconView()->isHidden());
    // Without an icon the label has the full width. Its 14 points stand in the middle of the 22:
    // (22 - 14) / 2 = 4.
    EXPECT_EQ(bar.messageLabel()->frame(), QRectF(0, 4, 300, 14));
    QImage pixels(16, 16, QImage::Format_ARGB32);
    pixels.fill(Qt::red);
    bar.setIcon(std::make_shared<BVMacImage>(QString(), platform::Image(pixels)));
    EXPECT_EQ(bar.iconView()->frame(), QRectF(284, 0, 16, 22));
    // The icon takes 16 points at the right end, from 284 to 300. The label gives up 16 on both
    // sides, 300 - 2 * 16 = 268, so its middle stays at 16 + 134 = 150, the middle of the bar.
    EXPECT_EQ(bar.messageLabel()->frame(), QRectF(16, 4, 268, 14));
    bar.setMessage(QString());
    // Qt treats a null and an empty QString as equal, so this asks only that the label shows no
    // text.
    EXPECT_EQ(bar.messageLabel()->stringValue(), QString(""));
    bar.setIcon(nullptr);
    EXPECT_TRUE(bar.iconView()->isHidden());
}

// A database the application must not work on: it says where and why, changes nothing and
// takes no further start-up step.
TEST_F(ApplicationFixture, ADatabaseOpenedBeforeTheWindowIsMadeGivesTheStartWhatOpeningItLaterGives)
{
    // The start opens the database before it makes the delegate and its window; the first stage
    // then goes on from that outcome (opened once, or refused with the same reason), and the
    // delegate after it opens the database itself again.
    struct Case {
        const char* name;
        QByteArray bytes; // the database file's content; empty: a database with tasks due today
    };
    const QList<Case> cases = {
        {"tasks due today", {}},
        {"random bytes", QByteArray::fromHex("8f1c02ff5a0097c3e1d4b6a0").repeated(400)},
    };
    NXEnvironment::setDesktop(true);
    int32_t base = BVSchemaManager::standardBaseFolder();
    const QString file = NXSessionFactory::databasePathForFileName(
        BVSchemaManager::schemaPathUsingBaseFolder(base), base);
    const QString opened = QStringLiteral("INFO: Database was opened successfully");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SQLite would take a journal or write-ahead file left over from the case before as part
        // of the new database, so these files go together with the main one.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(file + QLatin1String(suffix));
        // An empty content marks the case that needs a real database. The application makes it
        // itself in a full start, and ends that start so that the two compared below find the file
        // closed.
        if (c.bytes.isEmpty()) {
            ASSERT_TRUE(awake()) << qPrintable(error);
            const QDateTime today
                = EXDateFactory::today(EXCalendar::currentCalendar()).addSecs(8 * 3600);
            for (const auto& task :
                 BVPlainTextTaskImporter::importTasksFromStrings({"Pay", "Call"})) {
                task->setDue(today);
                ASSERT_TRUE(BVObjectManager::addTask(*task));
            }
            delegate->applicationWillTerminate();
            started = false;
        } else {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.bytes);
        }
        struct Start {
            bool open = false;
            QString error;
            int opens = 0;
            QString todayBadge;
        };
        const auto start = [&](bool ahead) {
            Start result;
            // Lives only as long as this one start, so that the number of openings read at the end
            // does not include those of earlier starts.
            LogCapture log;
            // Dropped first, because assigning a new delegate would build it while the old one
            // still lived. This way the database is opened ahead with no delegate around.
            delegate.reset();
            if (ahead)
                BVBrivantaApplicationDelegate::openDatabaseAhead();
            delegate = std::make_unique<BVBrivantaApplicationDelegate>();
            // The text is a member that outlives a start. Without this a reason left by an earlier
            // refusal could be taken for one given by this start.
            error.clear();
            result.open = awake();
            result.error = error;
            if (result.open) {
                giveEveryToolAScreen();
                delegate->applicationDidFinishLaunching();
                result.todayBadge = badgeOf(*delegate, 1, 0);
                delegate->applicationWillTerminate();
                // Only a start that opened the database is ended here. After a refusal awake() has
                // already left the flag false.
                started = false;
            }
            result.opens = log.count(opened);
            return result;
        };
        // The ordinary start comes first and is the measure. The start with the database opened
        // ahead is then compared with it field by field.
        const Start later = start(false);
        const Start ahead = start(true);
        EXPECT_EQ(ahead.open, later.open);
        // Compared as std::string so that GoogleTest prints both messages as readable text when
        // they differ.
        EXPECT_EQ(ahead.error.toStdString(), later.error.toStdString());
        EXPECT_EQ(ahead.todayBadge, later.todayBadge);
        // An opened database logs the line once and a refused one not at all. With the next check,
        // a start that opened the file ahead and then again would show up as 2.
        EXPECT_EQ(later.opens, later.open ? 1 : 0);
        EXPECT_EQ(ahead.opens, later.opens) << "opened once, ahead";
        if (c.bytes.isEmpty()) {
            // A fixed number as well, for "Pay" and "Call", since two starts that were wrong in
            // the same way would still agree with each other.
            EXPECT_EQ(ahead.todayBadge, QStringLiteral("2"));
        } else {
            EXPECT_TRUE(ahead.error.contains(QStringLiteral("Nothing was changed")))
                << qPrintable(ahead.error);
            // The next delegate is not given that outcome: it opens the database as it is now.
            QFile::remove(file);
            // With the unusable file gone this start can succeed. If the earlier refusal were
            // still remembered, awake() would fail here although nothing stands in the way.
            delegate = std::make_unique<BVBrivantaApplicationDelegate>();
            ASSERT_TRUE(awake()) << qPrintable(error);
            delegate->applicationWillTerminate();
            started = false;
        }
    }
}

TEST_F(ApplicationFixture, ADatabaseItCannotOpenIsReportedAndLeftAlone)
{
    struct Case {
        const char* name;
        bool folder;
        QByteArray bytes;
    };
    const QList<Case> cases = {
        {"a folder", true, {}},
        {"random bytes", false, QByteArray::fromHex("8f1c02ff5a0097c3e1d4b6a0").repeated(400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NXEnvironment::setDesktop(true);
        int32_t base = BVSchemaManager::standardBaseFolder();
        const QString file = NXSessionFactory::databasePathForFileName(
            BVSchemaManager::schemaPathUsingBaseFolder(base), base);
        // The path may hold a folder from one case or a file from another. Each of the two calls
        // deals with one kind and does nothing to the other, so the path is free afterwards.
        QDir(file).removeRecursively();
        QFile::remove(file);
        if (c.folder) {
            // The folder inside gives the listing at the end something to find, so that emptying
            // or replacing the folder would be noticed.
            ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/inside")));
        } else {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.bytes);
        }
        // Each case gets its own delegate, made once the obstacle is in place, so that no outcome
        // is carried over from the case before.
        delegate = std::make_unique<BVBrivantaApplicationDelegate>();
        EXPECT_FALSE(awake());
        EXPECT_TRUE(error.contains(file)) << qPrintable(error);
        EXPECT_TRUE(error.contains(QStringLiteral("Nothing was changed"))) << qPrintable(error);
        // No groups and no broker: the first stage stopped at the database and did not go on to
        // register the tools.
        EXPECT_EQ(BVToolManager::countGroups(), 0);
        EXPECT_FALSE(BVSchemaManager::schemaBroker());
        if (c.folder) {
            EXPECT_EQ(QDir(file).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                      QStringList({"inside"}));
        } else {
            QFile in(file);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            // The whole content is compared, 12 bytes repeated 400 times, so a header written over
            // the start or a file cut short would be seen.
            EXPECT_EQ(in.readAll(), c.bytes);
            // SQLite keeps these files beside a database it works on. One left here would mean
            // that the refused file had been touched after all.
            for (const char* suffix : {"-journal", "-wal", "-shm"})
                EXPECT_FALSE(QFile::exists(file + QLatin1String(suffix))) << suffix;
        }
    }
}
