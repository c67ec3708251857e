// Start-up, termination, the main window and tool switching. The menus and their commands are in
// BVBrivantaApplicationDelegateMenus.cpp.
#include "app/BVBrivantaApplicationDelegate.h"

#include "app/BVAfterFirstPaint.h"
#include "app/BVCloudSyncingController.h"
#include "app/BVKeyboardCycle.h"
#include "app/BVMacBadgeManager.h"
#include "app/BVMacGlobalConvertAction.h"
#include "app/BVMacGlobalDeleteAction.h"
#include "app/BVMacGlobalEmailTaskAction.h"
#include "app/BVMacGlobalInfoAction.h"
#include "app/BVMacGlobalNewCategoryAction.h"
#include "app/BVMacGlobalNewProjectAction.h"
#include "app/BVMacGlobalQuickEntryAction.h"
#include "app/BVMacGlobalSearchAction.h"
#include "app/BVMacGlobalSyncAction.h"
#include "app/BVMacToolbar.h"
#include "app/BVMacToolbarController.h"
#include "detail/BVMacCalendarChoosers.h"
#include "detail/BVMacCustomRepeatController.h"
#include "detail/BVMacDateChooserController.h"
#include "app/BVMacNamedColor.h"
#include "app/BVMacNotificationManager.h"
#include "app/BVMacReminderManager.h"
#include "app/BVMacRepeatingTasksManager.h"
#include "app/BVMacSourceListController.h"
#include "app/BVMacStatusBar.h"
#include "app/BVMacStatusBarManager.h"
#include "app/BVMacToolOverviewDelegateFactory.h"
#include "app/BVMainWindow.h"
#include "app/BVSyncProgressSheet.h"
#include "app/BVWindowPlacement.h"
#include "detail/BVMacCalendarChoosers.h"
#include "detail/BVMacCustomRepeatController.h"
#include "detail/BVMacDetailForm.h"
#include "model/BVObjectManager.h"
#include "model/BVPreferences.h"
#include "model/BVRepository.h"
#include "model/BVSchemaManager.h"
#include "overview/BVAction.h"
#include "overview/BVArchiveTasksOverviewController.h"
#include "overview/BVAssignedOverviewController.h"
#include "overview/BVBaseTasksOverviewController.h"
#include "overview/BVBrivantaOverviewController.h"
#include "overview/BVBrivantaTools.h"
#include "overview/BVCalendarOverviewController.h"
#include "overview/BVCalendarTasksOverviewModel.h"
#include "overview/BVFlaggedTasksOverviewController.h"
#include "overview/BVInboxTasksOverviewController.h"
#include "overview/BVOrganizeOverviewController.h"
#include "overview/BVOverviewModel.h"
#include "overview/BVPrioritiesOverviewController.h"
#include "overview/BVScratchTasksOverviewController.h"
#include "overview/BVSearchTasksOverviewController.h"
#include "overview/BVSomedayTasksOverviewController.h"
#include "overview/BVTasksByCategoryOverviewController.h"
#include "overview/BVTasksByProjectOverviewController.h"
#include "overview/BVTasksTodayOverviewController.h"
#include "overview/BVTool.h"
#include "overview/BVToolGroup.h"
#include "overview/BVToolManager.h"
#include "platform/DropTarget.h"
#include "platform/GlobalHotKey.h"
#include "platform/Image.h"
#include "platform/LauncherEntry.h"
#include "core/Log.h"
#include "core/MainQueue.h"
#include "restservice/EXRESTServiceManager.h"
#include "screens/BVMacArchivedTasksOverviewDelegate.h"
#include "screens/BVMacCalendarOverviewDelegate.h"
#include "screens/BVMacMoreTasksOverviewDelegate.h"
#include "screens/BVMacOrganizeOverviewDelegate.h"
#include "screens/BVMacCalendarTitleBar.h"
#include "screens/BVMacOrganizeTaskOverviewCell.h"
#include "screens/BVMacDetail.h"
#include "screens/BVMacDetailPanel.h"
#include "screens/BVMacOverview.h"
#include "screens/BVMacPanelManager.h"
#include "screens/BVMacScratchTasksOverviewDelegate.h"
#include "screens/BVMacTabularOverview.h"
#include "screens/BVMacTaskOverviewCell.h"
#include "screens/BVMacTasksByProjectOverviewDelegate.h"
#include "screens/BVMacTasksOverviewDelegate.h"
#include "storage/EXBroker.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXPersistenceManagerDelegate.h"
#include "storage/NXSessionFactory.h"
#include "syncclient/BVClientSyncBackgroundHandler.h"
#include "syncclient/BVClientSyncManager.h"
#include "syncserver/BVBrivantaService.h"
#include "syncserver/BVServerSyncManager.h"
#include "toolkit/BVMacBorderView.h"
#include "toolkit/BVMacBrivantaColorManager.h"
#include "toolkit/BVMacImage.h"
#include "model/BVIndicatorManager.h"
#include "values/BVImage.h"
#include "values/EXChoiceList.h"
#include "values/EXChoiceListItem.h"
#include "toolkit/BVMacImageManager.h"
#include "toolkit/BVMacScrollView.h"
#include "toolkit/BVMacSplitView.h"
#include "toolkit/BVMacTableView.h"
#include "values/EXApplication.h"
#include "values/EXLocalizable.h"
#include "values/NXEnvironment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QScreen>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Drops what a person does once the database closed at quit (the event loop runs on until it
// returns, and a click or key already queued would reach screens that read the database).
class InputAfterQuit : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
        }
    }
};

// Draws images the first look at a list needs, one per turn of the event loop, the last first:
// the lists to show them (Categories, the task rows) then find them drawn.
void drawImagesWhileIdle(std::vector<std::function<void()>> draws)
{
    if (draws.empty())
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [draws]() mutable {
        draws.back()();
        draws.pop_back();
        drawImagesWhileIdle(std::move(draws));
    });
}

// The active tool's task list; null for none.
platform::View* activeTaskList()
{
    const auto tool = BVToolManager::activeTool();
    auto* view = tool ? dynamic_cast<BVMacOverview*>(tool->overview()) : nullptr;
    return view ? view->overviewView() : nullptr;
}

BVBrivantaApplicationDelegate* sharedDelegate = nullptr;

constexpr double kStatusBarHeight = 22;
constexpr unsigned kSizable
    = platform::View::AutoresizeFlexibleWidth | platform::View::AutoresizeFlexibleHeight;

// What the error window says when the database cannot be worked on: where it is, why, and that
// nothing was changed. `version` is the stored schema version of a file that did open, else 0.
QString openFailureText(const QString& file, int64_t version)
{
    const QFileInfo info(file);
    QString reason;
    if (version > 0)
        reason = EXLocalizable::localize(QStringLiteral("DatabaseErrorOlderVersion"));
    else if (info.isDir())
        reason = EXLocalizable::localize(QStringLiteral("DatabaseErrorFolder"));
    else if (info.exists() && !info.isReadable())
        reason = EXLocalizable::localize(QStringLiteral("DatabaseErrorUnreadable"));
    else if (info.exists())
        reason = EXLocalizable::localize(QStringLiteral("DatabaseErrorNotADatabase"));
    else
        reason = EXLocalizable::localize(QStringLiteral("DatabaseErrorNotCreated"));
    return EXLocalizable::localize(QStringLiteral("DatabaseErrorText"))
        .arg(QDir::toNativeSeparators(file), reason);
}

} // namespace

// The persistence engine holds its delegate shared; this forwards to the application delegate
// while it exists.
class BVBrivantaApplicationDelegate::PersistenceDelegate : public EXPersistenceManagerDelegate {
public:
    void persistenceDidInitiateSyncing() override
    {
        // An immediate request may come on a worker's thread: the delegate is looked up on the
        // main thread only.
        if (!platform::MainQueue::isMainThread()) {
            if (QCoreApplication* application = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    application,
                    [] {
                        if (auto* delegate = BVBrivantaApplicationDelegate::shared())
                            delegate->persistenceDidInitiateSyncing();
                    },
                    Qt::QueuedConnection);
            return;
        }
        if (BVBrivantaApplicationDelegate* delegate = BVBrivantaApplicationDelegate::shared())
            delegate->persistenceDidInitiateSyncing();
    }
    void syncingBrokerDidInsertObject(const std::shared_ptr<EXSyncedObject>& object) override
    {
        if (BVBrivantaApplicationDelegate* delegate = BVBrivantaApplicationDelegate::shared())
            delegate->syncingBrokerDidInsertObject(object);
    }
    void syncingBrokerDidUpdateObject(const std::shared_ptr<EXSyncedObject>& object) override
    {
        if (BVBrivantaApplicationDelegate* delegate = BVBrivantaApplicationDelegate::shared())
            delegate->syncingBrokerDidUpdateObject(object);
    }
    void syncingBrokerDidDeleteObject(const std::shared_ptr<EXSyncedObject>& object) override
    {
        if (BVBrivantaApplicationDelegate* delegate = BVBrivantaApplicationDelegate::shared())
            delegate->syncingBrokerDidDeleteObject(object);
    }
};

BVBrivantaApplicationDelegate::BVBrivantaApplicationDelegate(QObject* parent) : QObject(parent)
{
    sharedDelegate = this;
    buildWindow();
    buildMainMenu();
    seams_.setAlwaysShowNotes = &BVMacTaskOverviewCell::setAlwaysShowNotes;
    seams_.syncInProgress = &BVClientSyncManager::syncInProgress;
    seams_.startBackgroundSync = [] {
        BVClientSyncManager::backgroundHandler().startSyncingWithProgressHandler(nullptr);
    };
    seams_.startFinalSync = [this](BVBaseTasksOverviewController* controller) {
        cloudSyncingController()->syncWithCloudFromOverviewController(controller);
        // Started, or already under way: either way its end is reported.
        return BVClientSyncManager::backgroundHandler().syncPending();
    };
    seams_.syncPending = [] {
        return BVClientSyncManager::syncInProgress()
            || BVClientSyncManager::backgroundHandler().hasUnreportedRun();
    };
    seams_.startTimers = [] {
        BVMacRepeatingTasksManager::start();
        BVMacReminderManager::start();
    };
    seams_.stopTimers = [] {
        BVMacRepeatingTasksManager::stop();
        BVMacReminderManager::stop();
    };
    seams_.startNotifications = [] {
        BVMacNotificationManager::defaultNotificationManager()->start();
    };
    seams_.stopNotifications = [] {
        BVMacNotificationManager::defaultNotificationManager()->stop();
    };
    BVClientSyncManager::backgroundHandler().setApplicationDelegate(this);
    // The Sync item turns its own frames while a run lasts and shows its error image after a
    // failed one.
    seams_.syncingAnimationIcons = &BVMacGlobalSyncAction::syncingAnimationIcons;
    seams_.syncingErrorAnimationIcons = &BVMacGlobalSyncAction::syncingErrorAnimationIcons;
    installEntryPointSeams();
    connect(this, &BVBrivantaApplicationDelegate::screenChanged, this,
            &BVBrivantaApplicationDelegate::setNeedsToolbarValidation);
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

BVBrivantaApplicationDelegate::~BVBrivantaApplicationDelegate()
{
    BVClientSyncManager::backgroundHandler().setApplicationDelegate(nullptr);
    // The tools own their views: take the shown one out of the window before the window goes,
    // and let every view go while the application object still exists.
    if (toolHolder_)
        for (platform::View* view : toolHolder_->subviews())
            view->removeFromSuperview();
    for (int64_t g = 0; g < BVToolManager::countGroups(); ++g)
        if (const auto group = BVToolManager::groupAtIndex(g))
            for (const auto& tool : group->tools())
                tool->setOverview(nullptr);
    if (const auto search
        = BVToolManager::toolWithIdentifier(BVBrivantaTools::searchTasksIdentifier()))
        search->setOverview(nullptr);
    if (BVApplicationDelegate::instance() == this)
        BVApplicationDelegate::setInstance(nullptr);
    if (persistenceDelegate_ && EXPersistenceManager::delegate() == persistenceDelegate_)
        EXPersistenceManager::setDelegate(nullptr);
    if (sourceList_) {
        sourceList_->setDelegate(nullptr);
        sourceList_->setDataSource(nullptr);
    }
    delete window_;
    // Views of the actions that no toolbar holds go while the application object exists.
    for (int64_t i = 0; i < BVToolManager::countGlobalActions(); ++i) {
        const auto action = BVToolManager::globalActionAtIndex(i);
        std::vector<std::shared_ptr<BVAction>> actions = action->subActions();
        actions.push_back(action);
        for (const auto& each : actions) {
            QObject* view = each ? each->customView() : nullptr;
            if (view && !view->parent())
                delete view;
        }
    }
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
}

BVBrivantaApplicationDelegate* BVBrivantaApplicationDelegate::shared()
{
    return sharedDelegate;
}

// What the interface file holds: the window, its border view with the split view of sidebar and
// tool area, and the status bar.
void BVBrivantaApplicationDelegate::buildWindow()
{
    window_ = new BVMainWindow(QSizeF(960, 600));
    window_->setWindowTitle(QStringLiteral("Brivanta"));
    window_->setObjectName(QStringLiteral("main"));
    // The info and quick-entry panels open over it.
    BVMacPanelManager::setMainWindow(window_);
    platform::View* content = window_->contentView();
    content->setAutoresizesSubviews(true);
    const QSizeF size = content->frame().size();

    borderView_ = new BVMacBorderView(QRectF(0, 0, size.width(), size.height() - kStatusBarHeight));
    borderView_->setAutoresizingMask(kSizable);
    content->addSubview(borderView_);
    sourceListSplitView_ = new BVMacSplitView(borderView_->bounds());
    sourceListSplitView_->setVertical(true);
    borderView_->addSubview(sourceListSplitView_);
    sourceListHolder_ = new platform::View(QRectF(0, 0, 200, size.height() - kStatusBarHeight));
    sourceListHolder_->setAutoresizesSubviews(true);
    toolHolder_
        = new platform::View(QRectF(201, 0, size.width() - 201, size.height() - kStatusBarHeight));
    toolHolder_->setAutoresizesSubviews(true);
    sourceListSplitView_->addSubview(sourceListHolder_);
    sourceListSplitView_->addSubview(toolHolder_);
    sourceListSplitView_->setSidebarView(sourceListHolder_);

    statusBar_ = new BVMacStatusBar(
        QRectF(0, size.height() - kStatusBarHeight, size.width(), kStatusBarHeight));
    statusBar_->setAutoresizingMask(platform::View::AutoresizeFlexibleWidth
                                    | platform::View::AutoresizeFlexibleTopMargin);
    content->addSubview(statusBar_);

    window_->setCloseHandler([this] {
        // Without a status-area icon to bring it back, closing the window quits.
        if (seams_.hasStatusArea && seams_.hasStatusArea()) {
            window_->hide();
            emit screenChanged();
        } else {
            terminate(0);
        }
    });
}

bool BVBrivantaApplicationDelegate::openDatabase(QString* error)
{
    platform::log(QStringLiteral("BVBrivantaApplicationDelegate awakeFromNib"));
    BVColorManager::setInstance(std::make_shared<BVMacBrivantaColorManager>());
    BVImageManager::setInstance(std::make_shared<BVMacImageManager>());
    // The task form's custom-repeat editor and the date fields' month calendars.
    BVMacCustomRepeatController::installAsFactory();
    BVMacDateChooserController::installAsFactory();
    BVMacCalendarChoosers::install();
    NXEnvironment::setDesktop(true);
    BVPreferences::reloadPreferences();
    platform::log(QStringLiteral("Current Locale: %1").arg(QLocale().name()));
    const QStringList languages = BVPreferences::standardUserDefaults()
                                      ->value(QStringLiteral("AppleLanguages"))
                                      .toStringList();
    platform::log(QStringLiteral("Current language: %1")
                      .arg(languages.isEmpty() ? QStringLiteral("(null)") : languages.first()));
    // The sync managers keep their paired and server devices through the schema's broker.
    BVSchemaManager::setSyncHooks({
        [](std::shared_ptr<EXBroker> broker) {
            BVClientSyncManager::setDeviceBroker(broker);
            BVServerSyncManager::setDeviceBroker(std::move(broker));
        },
        [] { return BVClientSyncManager::autoSyncingEnabledAndConfigured(); },
        // A wipe (the Clear repository sheet, or a peer's through the sync service) leaves
        // no checklist behind for the submenu to offer.
        [] {
            if (BVBrivantaApplicationDelegate* delegate = shared())
                delegate->updateMenuItemsForAllChecklists();
        },
    });
    // The sync server shows its pairings and runs in a progress sheet on the main window.
    BVServerSyncManager::setObserver(std::make_shared<BVSyncProgressSheet>());
    BVSchemaManager::migrateDatabaseToStandardLocation();
    EXPersistenceManager::setFullTextIndexingEnabled(true);

    int32_t baseFolder = BVSchemaManager::standardBaseFolder();
    const QString path = BVSchemaManager::schemaPathUsingBaseFolder(baseFolder);
    // The open result decides whether the application may go on: a database it could not open,
    // or one left at an older version by a failed upgrade, is not worked on.
    bool open = BVSchemaManager::openSchema(path, baseFolder);
    int64_t version = 0;
    if (open) {
        if (const auto broker = BVSchemaManager::schemaBroker())
            version = BVRepository::schemaVersionWithBroker(*broker);
    }
    if (!open || version < BVRepository::applicationSchemaVersion()) {
        if (open)
            BVSchemaManager::closeSchema();
        if (error)
            *error = openFailureText(NXSessionFactory::databasePathForFileName(path, baseFolder),
                                     version);
        return false;
    }
    // The sidebar's counts, asked for first (by the sidebar below), Today's lists and count,
    // which the start shows, and the project and category choice sets its rows name projects
    // and show category images from are read meanwhile.
    BVObjectManager::countSidebarTasksAhead();
    BVObjectManager::readTodayListsAhead();
    BVObjectManager::readProjectChoiceSetsAhead();
    return true;
}

namespace {

// What openDatabaseAhead found, for the next awakeFromNib: whether the database opened, and if
// not, why.
std::optional<std::pair<bool, QString>>& databaseOpenedAhead()
{
    static std::optional<std::pair<bool, QString>> outcome;
    return outcome;
}

} // namespace

void BVBrivantaApplicationDelegate::openDatabaseAhead()
{
    QString error;
    const bool open = openDatabase(&error);
    databaseOpenedAhead() = {open, error};
}

bool BVBrivantaApplicationDelegate::awakeFromNib(QString* error)
{
    bool open = false;
    if (auto ahead = std::exchange(databaseOpenedAhead(), std::nullopt)) {
        open = ahead->first;
        if (!open && error)
            *error = ahead->second;
    } else {
        open = openDatabase(error);
    }
    schemaOpen_ = open;
    if (!open)
        return false;
    // The launcher's count goes over the session bus, whose connection (or, without a bus, the
    // attempt to start one) would hold the first picture back: it is made once the window has
    // shown, and the count of the start is sent then.
    struct Launcher {
        std::unique_ptr<platform::LauncherEntry> entry;
        std::optional<int64_t> count;
    };
    auto launcher = std::make_shared<Launcher>();
    BVAfterFirstPaint::schedule(window_, [launcher] {
        launcher->entry = std::make_unique<platform::LauncherEntry>(QDBusConnection::sessionBus());
        if (launcher->count)
            launcher->entry->setCount(*launcher->count);
    });
    BVBadgeManager::setInstance(std::make_shared<BVMacBadgeManager>([launcher](int64_t count) {
        if (launcher->entry)
            launcher->entry->setCount(count);
        else
            launcher->count = count;
    }));
    terminateAfterSynchronization_ = false;
    checklistMenuItems_.clear();

    BVApplicationDelegate::setInstance(this);
    persistenceDelegate_ = std::make_shared<PersistenceDelegate>();
    EXPersistenceManager::setDelegate(persistenceDelegate_);

    static const char* const images[][2] = {
        {"icon-today", "SourceListToday"},
        {"icon-projects", "SourceListProjects"},
        {"icon-categories", "SourceListCategories"},
        {"icon-inbox", "SourceListInbox"},
        {"icon-scratchboard", "SourceListScratch"},
        {"icon-organize", "SourceListOrganize"},
        {"icon-calendar", "SourceListCalendar"},
        {"icon-someday", "SourceListSomeday"},
        {"icon-completed", "SourceListCompleted"},
        {"icon-cancelled", "SourceListCancelled"},
        {"icon-trash", "SourceListTrash"},
        {"icon-trash-empty", "SourceListTrashEmpty"},
        {"icon-projects-completed", "SourceListProjectsCompleted"},
        {"icon-projects-cancelled", "SourceListProjectsCancelled"},
        {"paper", "OverviewBackground"},
        {"paper-scratchboard", "OverviewScratchBackground"},
    };
    for (const auto& image : images)
        BVImageManager::instance()->loadImageWithName(QLatin1String(image[0]),
                                                      QLatin1String(image[1]));

    registerTools();
    registerGlobalActions();
    buildToolbar();
    localizeMainMenu();
    window_->setMainMenu(mainMenu_);
    updateMenuItemsForAllChecklists();
    applyWindowChrome();
    {
        // Before the sidebar exists: it is then built once, with its counts, not built and
        // rebuilt; the launcher's count and the sidebar's are one count.
        BVObjectManager::DueTodayCountedOnce countedOnce;
        // The counts are read in one burst: one read transaction, not a lock per statement.
        BVObjectManager::ReadsTogether readsTogether;
        // Today's count is the length of Today's first list, being read meanwhile: asked for
        // here it would wait for that reading. The launcher and Today's row get it once Today
        // took its list (applicationDidFinishLaunching), before the first paint; until then the
        // badges' update has nothing else to show.
        if (BVObjectManager::dueTodayCountComesWithTodaysList())
            BVMacSourceListController::setTodayCountDeferred(true);
        else if (const auto badges = BVBadgeManager::instance())
            badges->updateAllBadgeValues();
        buildSourceList();
    }
    if (seams_.startTimers)
        seams_.startTimers();
    if (seams_.makeHotKey)
        seams_.makeHotKey();
    return true;
}

void BVBrivantaApplicationDelegate::applyWindowChrome()
{
    borderView_->setBorderColor(QColor(81, 81, 81));
    borderView_->setBorderTop(0);
    borderView_->setBorderBottom(1);
    borderView_->applyLayout();
    statusBar_->setBorderColor(QColor(205, 205, 205));
    statusBar_->setBorderTop(1);
    // A dark system palette: the window behind the content (the status bar's ground) goes dark
    // with the content's colours.
    if (BVMacBrivantaColorManager::systemPalette() == BVMacBrivantaColorManager::Palette::Dark) {
        window_->setBackgroundColor(QGuiApplication::palette().color(QPalette::Window));
        statusBar_->setBorderColor(BVMacNamedColor(QStringLiteral("TasksHeaderBorderLight")));
    }
    sourceListSplitView_->setDividerThickness(1);
    sourceListSplitView_->setPosition(200, 0);
    sourceListSplitView_->adjustSubviews();
    sourceListSplitView_->setDividerColor(BVMacNamedColor(QStringLiteral("SidebarDivider")));
}

void BVBrivantaApplicationDelegate::buildToolbar()
{
    toolbarController_ = std::make_unique<BVMacToolbarController>();
    toolbar_ = new BVMacToolbar(QStringLiteral("BrivantaToolbar37"));
    toolbar_->setAllowsUserCustomization(true);
    toolbar_->setAutosavesConfiguration(true);
    toolbar_->setDelegate(toolbarController_.get());
    window_->setToolbar(toolbar_);
}

std::shared_ptr<BVMacGlobalSyncAction> BVBrivantaApplicationDelegate::syncAction() const
{
    return std::dynamic_pointer_cast<BVMacGlobalSyncAction>(
        BVToolManager::globalActionWithIdentifier(QStringLiteral("Sync")));
}

const std::shared_ptr<BVCloudSyncingController>&
BVBrivantaApplicationDelegate::cloudSyncingController()
{
    if (!cloudSyncingController_)
        cloudSyncingController_ = BVCloudSyncingController::create();
    return cloudSyncingController_;
}

void BVBrivantaApplicationDelegate::validateToolbarItems()
{
    toolbarValidationPending_ = false;
    if (!toolbar_)
        return;
    toolbar_->validateVisibleItems();
    emit toolbarValidated();
}

void BVBrivantaApplicationDelegate::setNeedsToolbarValidation()
{
    if (toolbarValidationPending_ || !toolbar_)
        return;
    toolbarValidationPending_ = true;
    QMetaObject::invokeMethod(this, &BVBrivantaApplicationDelegate::validateToolbarItems,
                              Qt::QueuedConnection);
}

bool BVBrivantaApplicationDelegate::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (toolbar_ && watched->isWidgetType()
        && (type == QEvent::MouseButtonRelease || type == QEvent::KeyRelease
            || type == QEvent::Drop)) {
        // A selection, an edit or a drop in any of the application's windows (the info panel
        // edits tasks too).
        setNeedsToolbarValidation();
    }
    return QObject::eventFilter(watched, event);
}

void BVBrivantaApplicationDelegate::buildSourceList()
{
    const QRectF frame(QPointF(0, 0), sourceListHolder_->frame().size());
    auto* scrollView = new BVMacScrollView(frame);
    scrollView->setAutoresizingMask(kSizable);
    scrollView->setHasVerticalScroller(true);
    scrollView->setHasHorizontalScroller(false);
    scrollView->setAutohidesScrollers(true);
    sourceListHolder_->addSubview(scrollView);
    sourceList_ = new BVMacTableView(frame);
    sourceList_->setDebugName(QStringLiteral("SourceList"));
    sourceList_->setAccessibleName(EXLocalizable::localize(QStringLiteral("AccessibleSidebar")));
    sourceList_->setClearSelectionOnBackgroundClick(false);
    sourceList_->setBackgroundColor(BVMacNamedColor(QStringLiteral("SourceListBackground")));
    scrollView->setDocumentView(sourceList_);
    sourceListController_ = std::make_unique<BVMacSourceListController>();
    sourceListController_->setDelegate(this);
    sourceList_->setDelegate(sourceListController_.get());
    sourceList_->setDataSource(sourceListController_.get());
    sourceList_->reloadData();
    sourceList_->filterRowsWithIndexPaths(BVToolManager::indexPathsOfVisibleRows());
    sourceList_->setNeedsDisplay();
}

void BVBrivantaApplicationDelegate::applicationDidFinishLaunching()
{
    platform::log(QStringLiteral("DEBUG: Application did finish launching"));
    window_->setMinimumSize(800, 200 + window_->chromeHeight());

    QList<QRect> areas;
    const QList<QScreen*> screens = QGuiApplication::screens();
    qsizetype primary = 0;
    for (QScreen* screen : screens) {
        if (screen == QGuiApplication::primaryScreen())
            primary = areas.size();
        areas << screen->availableGeometry();
    }
    const QRect primaryGeometry
        = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    const QRect stored(int(std::lround(BVPreferences::mainWindowX())),
                       int(std::lround(BVPreferences::mainWindowY())),
                       int(std::lround(BVPreferences::mainWindowWidth())),
                       int(std::lround(BVPreferences::mainWindowHeight())));
    const QRect frame = stored.width() <= 0 || stored.height() <= 0
        ? QRect()
        : BVWindowPlacement::fromStored(stored, primaryGeometry);
    // The toolbar comes on top of the window's 600 points: the lists keep their room.
    const QSize defaultSize(960, 600 + window_->chromeHeight() - window_->menuBarHeight());
    window_->setGeometry(BVWindowPlacement::placedFrame(frame, defaultSize, areas, primary));
    window_->show();
    window_->prepareBackingStore();
    // A window just made is already on top. Raised before its first picture, the restacking
    // came back as a configure event and Qt then read the window's frame from the X server
    // (four round trips) before painting; raised after it, the stacking ends the same.
    // Activated before its first picture, the window waited, once mapped, for the X server to
    // answer the focus change, and its picture does not change with it. A window that came up
    // meanwhile (quick entry asked for at start) keeps the keyboard it asked for.
    BVAfterFirstPaint::schedule(window_, [window = QPointer<QWidget>(window_)] {
        if (!window)
            return;
        window->raise();
        const QWidgetList windows = QApplication::topLevelWidgets();
        if (std::none_of(windows.begin(), windows.end(), [&window](const QWidget* other) {
                return other != window && other->isVisible();
            }))
            window->activateWindow();
    });

    // Placed where it is made (quick entry asked for, or its frame stored at the end): making
    // and measuring it here held the first picture back by an X round trip.
    BVMacPanelManager::setQuickEntryPlacement(seams_.placeQuickEntryPanel);
    {
        // The first tool's lists and rows are read in one burst: one read transaction. It ends
        // before the event loop turns and before the sync threads start.
        BVObjectManager::ReadsTogether readsTogether;
        selectSourceListRow(1, 0);
        // Today's count, deferred by awakeFromNib: now the length of the list Today took.
        if (BVMacSourceListController::isTodayCountDeferred()) {
            BVObjectManager::DueTodayCountedOnce countedOnce;
            const auto badges = BVBadgeManager::instance();
            if (const auto mac = std::dynamic_pointer_cast<BVMacBadgeManager>(badges)) {
                mac->updateTodayBadgeValues();
            } else {
                BVMacSourceListController::setTodayCountDeferred(false);
                if (badges)
                    badges->updateAllBadgeValues();
                BVMacSourceListController::updateBadgeOfTool(sourceList_,
                                                             BVBrivantaTools::todayIdentifier());
            }
        }
    }
    // The keyboard starts in the active tool's list, where a person reads and acts on tasks.
    if (platform::View* list = activeTaskList())
        window_->makeFirstResponder(list);
    // While the info panel shows, Tab reaches its fields from the list and comes back round to
    // the sidebar.
    auto* cycle = new BVKeyboardCycle(
        window_, [this]() -> platform::View* { return sourceList_; },
        [] { return activeTaskList(); },
        []() -> platform::View* {
            if (!BVMacPanelManager::infoPanelIsVisible())
                return nullptr;
            BVMacDetail* detail = BVMacPanelManager::infoPanel()->detail();
            return detail && detail->form() ? detail->form()->firstResponder() : nullptr;
        });
    cycle->setParent(window_);
    if (seams_.registerOutsideEntryPoints)
        seams_.registerOutsideEntryPoints(window_);
    alwaysShowNotes_ = BVPreferences::alwaysShowNotes();
    if (seams_.setAlwaysShowNotes)
        seams_.setAlwaysShowNotes(alwaysShowNotes_);
    if (const auto item = menuItem(QStringLiteral("alwaysShowNotesMenuItem")))
        item->setState(alwaysShowNotes_ ? platform::MenuItem::State::On
                                        : platform::MenuItem::State::Off);
    // Grabbing the key reads the server's key maps and waits for the grab's answer: two round
    // trips to the X server that the first picture does not need. A quit before then keeps it
    // off.
    BVAfterFirstPaint::schedule(window_, [this] {
        if (!closedForQuit_ && seams_.registerHotKey)
            seams_.registerHotKey();
    });
    EXApplication::sharedApplication().setRunning(true);
    startSync();
    // The Projects and Categories tools' lists read every open task, the Archive's list is the
    // longest (every completed task), Organize reads every next task, the Inbox and the tasks due
    // today, tomorrow and later, the Calendar every task of the month, and the categories' icons
    // and the boards' notes are drawn from SVG: read and drawn on their own threads (the icons a
    // turn at a time on this one) once the window shows, the first look at those tools finds
    // them ready.
    // Listening for the answers to notifications needs the session bus, which is not connected to
    // before the first picture either.
    BVAfterFirstPaint::schedule(window_, [this] {
        if (seams_.startNotifications)
            seams_.startNotifications();
        BVObjectManager::listProjectsAndCategoriesInBackground();
        BVObjectManager::listTasksWithStatusesInBackground(
            {BVTask::StatusCompleted, BVTask::StatusSomeday, BVTask::StatusInbox});
        BVObjectManager::listAllNextTasksInBackground();
        BVObjectManager::listMyDueByDayTasksInBackground();
        BVCalendarTasksOverviewModel::readThisMonthAhead();
        // The boards' notes are large: drawn on the main thread, they took the room its heap
        // had kept free, and the first visit to any list then waited for fresh pages.
        platform::Image::preload(BVMacOrganizeTaskOverviewCell::noteImageNames()
                                 + BVMacCalendarTitleBar::imageNames());
        std::vector<std::function<void()>> draws;
        std::vector<int64_t> indicators;
        const auto categories = BVObjectManager::categoryChoiceSet();
        for (int64_t i = 0; categories && i < categories->itemCount(); ++i)
            if (const auto item = categories->itemAtIndex(i))
                if (std::find(indicators.begin(), indicators.end(), item->iconIndex())
                    == indicators.end())
                    indicators.push_back(item->iconIndex());
        for (const int64_t indicator : indicators)
            draws.push_back([indicator] {
                if (const auto icon = std::dynamic_pointer_cast<BVMacImage>(
                        BVImageMapEntry(BVIndicatorManager::iconMap(), indicator)))
                    icon->macImage();
            });
        drawImagesWhileIdle(std::move(draws));
    });
    emit screenChanged();
}

void BVBrivantaApplicationDelegate::startSync()
{
    brivantaService_.reset();
    if (BVPreferences::syncingMode() == 1) {
        startBrivantaService();
        return;
    }
    if (!BVClientSyncManager::autoSyncingEnabledAndConfigured())
        return;
    platform::log(QStringLiteral("INFO: Initiating background-sync on startup..."));
    EXPersistenceManager::setAutoSynchronizeRepository(true);
    EXPersistenceManager::startPeriodicAutoSyncing();
    if (seams_.startBackgroundSync)
        seams_.startBackgroundSync();
}

bool BVBrivantaApplicationDelegate::startBrivantaService()
{
    if (brivantaService_ && EXRESTServiceManager::serviceIsRunning(brivantaService_.get()))
        return true;
    // A stopped service is not started again: a new one listens on a new port.
    auto service = std::make_shared<BVBrivantaService>();
    if (!EXRESTServiceManager::startService(service)) {
        platform::log(QStringLiteral("WARNING: The local sync service could not start"));
        brivantaService_.reset();
        return false;
    }
    brivantaService_ = std::move(service);
    return true;
}

void BVBrivantaApplicationDelegate::stopBrivantaService()
{
    EXRESTServiceManager::stopAllServices();
    brivantaService_.reset();
}

BVBrivantaApplicationDelegate::TerminateReply
BVBrivantaApplicationDelegate::applicationShouldTerminate()
{
    platform::log(QStringLiteral("DEBUG: Application should terminate"));
    if (seams_.stopTimers)
        seams_.stopTimers();
    if (seams_.stopNotifications)
        seams_.stopNotifications();
    stopBrivantaService();
    EXPersistenceManager::stopPeriodicAutoSyncing();
    EXPersistenceManager::setAutoSynchronizeRepository(false);
    if (!BVClientSyncManager::autoSyncingEnabledAndConfigured()) {
        terminateAfterSynchronization_ = false;
        return TerminateReply::Now;
    }
    if (seams_.syncInProgress && seams_.syncInProgress()) {
        terminateAfterSynchronization_ = true;
        return TerminateReply::Later;
    }
    if (BVBaseTasksOverviewController* controller = activeTasksController()) {
        // Set before the start: a start that fails at once may already report its end.
        terminateAfterSynchronization_ = true;
        if (!seams_.startFinalSync || !seams_.startFinalSync(controller))
            terminateAfterSynchronization_ = false;
    }
    return terminateAfterSynchronization_ ? TerminateReply::Later : TerminateReply::Now;
}

void BVBrivantaApplicationDelegate::applicationWillTerminate()
{
    platform::log(QStringLiteral("DEBUG: Application will terminate"));
    if (seams_.unregisterHotKey)
        seams_.unregisterHotKey();
    platform::log(QStringLiteral("INFO: Closing database schema"));
    BVSchemaManager::closeSchema();
    schemaOpen_ = false;
    if (!closedForQuit_ && QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(new InputAfterQuit(this));
    closedForQuit_ = true;
    EXApplication::sharedApplication().setRunning(false);
    QRect stored;
    if (window_) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        stored = BVWindowPlacement::toStored(window_->geometry(),
                                             screen ? screen->geometry() : QRect());
    }
    BVPreferences::setMainWindowX(stored.x());
    BVPreferences::setMainWindowY(stored.y());
    BVPreferences::setMainWindowWidth(stored.width());
    BVPreferences::setMainWindowHeight(stored.height());
    if (seams_.saveQuickEntryPanelFrame)
        seams_.saveQuickEntryPanelFrame();
    BVPreferences::setAlwaysShowNotes(alwaysShowNotes_);
}

bool BVBrivantaApplicationDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (hasVisibleWindows)
        return true;
    // A minimised window is still "shown" to Qt: showing it again would leave it iconified.
    if (window_->windowState() & Qt::WindowMinimized)
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
    emit screenChanged();
    return false;
}

void BVBrivantaApplicationDelegate::terminate(int exitCode)
{
    if (terminating_)
        return;
    terminating_ = true;
    exitCode_ = exitCode;
    // A title or field still being typed in is kept, as leaving it would keep it, before the
    // final sync and the database close.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<platform::Window*>(widget))
            window->makeFirstResponder(nullptr);
    if (applicationShouldTerminate() == TerminateReply::Now) {
        quitNow(exitCode);
        return;
    }
    // A final sync that was asked for but found nothing to do (no server it could start) ends
    // without any report; the wait must not outlast it.
    QMetaObject::invokeMethod(this, [this] { quitIfSyncEnded(); }, Qt::QueuedConnection);
}

void BVBrivantaApplicationDelegate::quitNow(int exitCode)
{
    terminateAfterSynchronization_ = false;
    applicationWillTerminate();
    QCoreApplication::exit(exitCode);
}

// Tools.

void BVBrivantaApplicationDelegate::selectSourceListRow(int64_t section, int64_t row)
{
    if (sourceList_)
        sourceList_->performSelectRowAtIndexPath(BVIndexPath(section, row));
}

void BVBrivantaApplicationDelegate::switchToTool(const QString& identifier)
{
    switchToTool(identifier, -1);
}

namespace {

// The appearance the shell gives every tool's screen when it is made.
void dressOverview(BVMacOverview& view, const QString& identifier)
{
    if (BVMacTitleBar* bar = view.navigationTitleBar()) {
        bar->setBackgroundColor(BVMacNamedColor(QStringLiteral("ProjectsHeaderBackgroundLight")));
        bar->setBackgroundAlternativeColor(
            BVMacNamedColor(QStringLiteral("ProjectsHeaderBackgroundDark")));
        bar->setTextColor(BVMacNamedColor(QStringLiteral("ProjectsHeaderTitle")));
        bar->setBorderColor(BVMacNamedColor(QStringLiteral("ProjectsHeaderBorderDark")));
        bar->setBorderAlternativeColor(
            BVMacNamedColor(QStringLiteral("ProjectsHeaderBorderLight")));
        bar->setBackgroundStyle(3);
    }
    if (BVMacContextToolbar* toolbar = view.navigationToolbar()) {
        toolbar->setBackgroundColor(
            BVMacNamedColor(QStringLiteral("ProjectsToolbarBackgroundLight")));
        toolbar->setBackgroundAlternateColor(
            BVMacNamedColor(QStringLiteral("ProjectsToolbarBackgroundDark")));
    }
    view.navigationTableView()->setRowSeparatorIndentation(40);
    if (BVMacSearchBar* search = view.overviewSearchBar()) {
        // The task list's own colours, so that the bar follows a dark palette with the list.
        search->setBackgroundColor(BVMacNamedColor(QStringLiteral("TasksCellBackgroundAlternate")));
        search->setBackgroundAlternativeColor(BVMacNamedColor(QStringLiteral("TasksCellBackground")));
        search->setBorderColor(BVMacNamedColor(QStringLiteral("TasksHeaderBorderLight")));
    }
    const bool scratch = identifier == BVBrivantaTools::scratchIdentifier();
    auto* tabular = dynamic_cast<BVMacTabularOverview*>(&view);
    if (tabular)
        tabular->overviewTableView()->setRowSeparatorIndentation(scratch ? 65 : 97);
    if (BVMacTitleBar* bar = view.overviewTitleBar()) {
        const QString background = scratch ? QStringLiteral("TasksScratchCellBackground")
                                           : QStringLiteral("TasksCellBackground");
        bar->setBackgroundColor(BVMacNamedColor(background));
        bar->setBackgroundAlternativeColor(BVMacNamedColor(background));
        bar->setTextColor(BVMacNamedColor(scratch ? QStringLiteral("TasksScratchCellTitle")
                                                  : QStringLiteral("TitleBarText")));
        const bool narrow = identifier == BVBrivantaTools::organizeIdentifier()
            || identifier == BVBrivantaTools::calendarIdentifier();
        bar->setLeft(narrow ? 14 : 62);
        bar->setBorderColor(QColor());
        bar->setRight(14);
        bar->setHighlightedTextColor(Qt::white);
    }
}

} // namespace

void BVBrivantaApplicationDelegate::switchToTool(const QString& identifier,
                                                 int64_t navigationRowIndex)
{
    if (closedForQuit_)
        return;
    const QString id = identifier.isNull() ? BVToolManager::startupToolIdentifier() : identifier;
    const std::shared_ptr<BVTool> tool = BVToolManager::toolWithIdentifier(id);
    if (!tool)
        return;
    if (!toolHolder_->subviews().isEmpty()) {
        platform::View* current = toolHolder_->subviews().first();
        auto* shown = dynamic_cast<BVOverview*>(current);
        BVOverviewController* controller = shown ? shown->controller() : nullptr;
        if (controller)
            controller->overviewWillDisappear();
        current->removeFromSuperview();
        if (controller)
            controller->overviewDidDisappear();
    }
    const QRectF area(QPointF(0, 0), toolHolder_->bounds().size());
    if (!tool->overview()) {
        BVMacOverviewDelegate* macDelegate
            = BVMacToolOverviewDelegateFactory::macOverviewDelegateForTool(id);
        BVMacOverview* view
            = macDelegate ? macDelegate->createOverviewForToolWithIdentifier(id, area) : nullptr;
        if (view) {
            view->setDelegate(macDelegate);
            tool->setOverview(std::unique_ptr<BVOverview>(view));
            if (tool->overviewController()) {
                view->setController(tool->overviewController());
                dressOverview(*view, id);
                tool->overviewController()->overviewDidLoad();
            } else {
                dressOverview(*view, id);
            }
        }
    }
    BVToolManager::setActiveToolIdentifier(id);
    // A link, a menu or the end of a search can switch the tool too: the sidebar follows.
    if (sourceList_) {
        const auto row = BVMacSourceListController::indexPathOfTool(id);
        if (row && sourceList_->indexPathForSelectedRow() != row)
            sourceList_->selectCellWithIndexPath(*row);
    }
    auto* view = dynamic_cast<BVMacOverview*>(tool->overview());
    BVOverviewController* controller = view ? view->controller() : nullptr;
    if (view && sourceList_) {
        platform::View* next = controller && controller->hasNavigation()
            ? static_cast<platform::View*>(view->navigationTableView())
            : view->overviewView();
        sourceList_->setNextKeyView(next);
        // Tab from the task list comes back round to the sidebar (Shift+Tab the other way).
        if (platform::View* list = view->overviewView())
            list->setNextKeyView(sourceList_);
    }
    if (view) {
        // At its place before its lists load: they build the rows of the part that shows, not
        // of a screen still without its title bar.
        view->setFrame(area);
        view->overviewContainer()->setNeedsApplyLayout();
    }
    if (controller)
        controller->overviewWillAppear();
    if (view) {
        toolHolder_->addSubview(view);
        view->setAutoresizingMask(kSizable);
        view->setFrame(area);
        view->overviewContainer()->setNeedsApplyLayout();
    }
    if (controller)
        controller->overviewDidAppear();
    if (view && navigationRowIndex >= 0)
        view->performSelectNavigationRowAtIndex(navigationRowIndex);
    BVMacStatusBarManager::updateStatusBar();
    emit screenChanged();
}

void BVBrivantaApplicationDelegate::updateStatusBar()
{
    BVMacStatusBarManager::updateStatusBar();
}

BVOverviewController* BVBrivantaApplicationDelegate::activeOverviewController() const
{
    const auto tool = BVToolManager::activeTool();
    return tool && tool->overview() ? tool->overview()->controller() : nullptr;
}

BVBaseTasksOverviewController* BVBrivantaApplicationDelegate::activeTasksController() const
{
    return dynamic_cast<BVBaseTasksOverviewController*>(activeOverviewController());
}

void BVBrivantaApplicationDelegate::reloadActiveOverview()
{
    if (auto* controller
        = dynamic_cast<BVBrivantaOverviewController*>(activeOverviewController())) {
        if (controller->navigationModel())
            controller->navigationModel()->reloadData();
        if (controller->overviewModel())
            controller->overviewModel()->reloadData();
    }
    emit screenChanged();
}

void BVBrivantaApplicationDelegate::switchToSearchTasksTool()
{
    switchToTool(BVBrivantaTools::searchTasksIdentifier());
}

void BVBrivantaApplicationDelegate::switchToPreviouslyActiveTool()
{
    const auto previous = BVToolManager::previouslyActiveTool();
    if (previous)
        switchToTool(previous->identifier());
}

void BVBrivantaApplicationDelegate::switchToProjectsToolSelectingProjectAtIndex(int64_t index)
{
    switchToTool(BVBrivantaTools::projectsIdentifier(), index);
}

// Registration.

namespace {

struct ToolSpec {
    QString identifier;
    const char* label;
    const char* icon;
    bool iconIsFile;
    std::function<std::shared_ptr<BVOverviewController>()> makeController;
    const char* visibilityKey;
    QString group;
};

template<class Controller>
std::function<std::shared_ptr<BVOverviewController>()> controllerOf()
{
    return [] { return std::make_shared<Controller>(); };
}

} // namespace

void BVBrivantaApplicationDelegate::registerTools()
{
    using T = BVBrivantaTools;
    registerOverviewDelegates();
    const std::pair<QString, const char*> groups[] = {
        {T::groupCollectIdentifier(), "COLLECT"},
        {T::groupFocusIdentifier(), "FOCUS"},
        {T::groupReviewIdentifier(), "REVIEW"},
        {T::groupMoreIdentifier(), "MORE"},
    };
    for (const auto& [identifier, label] : groups)
        BVToolManager::addGroup(std::make_shared<BVToolGroup>(
            identifier, EXLocalizable::localize(QLatin1String(label))));

    const ToolSpec tools[] = {
        {T::inboxIdentifier(), "Inbox", "SourceListInbox", false,
         controllerOf<BVInboxTasksOverviewController>(), "userInterfaceShowInbox",
         T::groupCollectIdentifier()},
        {T::todayIdentifier(), "Today", "SourceListToday", false,
         controllerOf<BVTasksTodayOverviewController>(), "userInterfaceShowToday",
         T::groupFocusIdentifier()},
        {T::scratchIdentifier(), "Scratchboard", "SourceListScratch", false,
         controllerOf<BVScratchTasksOverviewController>(), "userInterfaceShowScratchboard",
         T::groupFocusIdentifier()},
        {T::projectsIdentifier(), "Projects", "SourceListProjects", false,
         controllerOf<BVTasksByProjectOverviewController>(),
         "userInterfaceShowProjects", T::groupFocusIdentifier()},
        {T::categoriesIdentifier(), "Categories", "SourceListCategories", false,
         controllerOf<BVTasksByCategoryOverviewController>(),
         "userInterfaceShowCategories", T::groupFocusIdentifier()},
        {T::organizeIdentifier(), "Organize", "SourceListOrganize", false,
         controllerOf<BVOrganizeOverviewController>(),
         "userInterfaceShowOrganize", T::groupReviewIdentifier()},
        {T::calendarIdentifier(), "Calendar", "SourceListCalendar", false,
         controllerOf<BVCalendarOverviewController>(),
         "userInterfaceShowCalendar", T::groupReviewIdentifier()},
        {T::prioritiesIdentifier(), "Priorities", "icon-list-priorities", true,
         controllerOf<BVPrioritiesOverviewController>(), "userInterfaceShowPriorities",
         T::groupReviewIdentifier()},
        {T::assignedIdentifier(), "Assigned", "icon-assigned", true,
         controllerOf<BVAssignedOverviewController>(), "userInterfaceShowAssigned",
         T::groupReviewIdentifier()},
        {T::flaggedIdentifier(), "Flagged", "icon-list-starred", true,
         controllerOf<BVFlaggedTasksOverviewController>(), "userInterfaceShowFlagged",
         T::groupReviewIdentifier()},
        {T::somedayIdentifier(), "Someday", "SourceListSomeday", false,
         controllerOf<BVSomedayTasksOverviewController>(), "userInterfaceShowSomeday",
         T::groupReviewIdentifier()},
        {T::archiveIdentifier(), "Archive", "icon-archive", true,
         controllerOf<BVArchiveTasksOverviewController>(), "userInterfaceShowArchive",
         T::groupMoreIdentifier()},
        {T::searchTasksIdentifier(), "Search", "GlobalToolbarSearch", false,
         controllerOf<BVSearchTasksOverviewController>(), nullptr, QString()},
    };
    for (const ToolSpec& spec : tools) {
        const bool search = spec.identifier == T::searchTasksIdentifier();
        // "Search" is used as it stands; the other labels are keys of the text table.
        const QString label = search ? QLatin1String(spec.label)
                                     : EXLocalizable::localize(QLatin1String(spec.label));
        auto tool = std::make_shared<BVTool>(spec.identifier, label);
        if (spec.iconIsFile)
            tool->setIcon(BVMacImage::imageNamed(QLatin1String(spec.icon)));
        else if (BVImageManager* images = BVImageManager::instance())
            tool->setIcon(images->imageWithIdentifier(QLatin1String(spec.icon)));
        tool->setOverviewController(spec.makeController());
        if (search) {
            BVToolManager::addHiddenTool(tool);
            continue;
        }
        tool->setUserDefaultsKey(QLatin1String(spec.visibilityKey));
        BVToolManager::addTool(tool, spec.group);
    }
    BVToolManager::setStartupToolIdentifier(T::todayIdentifier());
    BVToolManager::updateToolsWithUserDefaultsVisibleMap(BVPreferences::showToolsMap());
}

void BVBrivantaApplicationDelegate::registerGlobalActions()
{
    using Actions = std::vector<std::shared_ptr<BVAction>>;
    const auto group = [](const char* identifier, Actions actions) {
        auto action = std::make_shared<BVAction>(QLatin1String(identifier), -1);
        action->setSubActions(std::move(actions));
        BVToolManager::addGlobalAction(action);
    };
    const auto flexibleSpace = [] {
        BVToolManager::addGlobalAction(
            std::make_shared<BVAction>(BVMacToolbarController::flexibleSpaceIdentifier(), -1));
    };
    group("quickEntryActionGroup", {std::make_shared<BVMacGlobalQuickEntryAction>()});
    flexibleSpace();
    group("newActionGroup", {std::make_shared<BVMacGlobalNewProjectAction>(),
                             std::make_shared<BVMacGlobalNewCategoryAction>()});
    flexibleSpace();
    group("editActionGroup",
          {std::make_shared<BVMacGlobalEmailTaskAction>(),
           std::make_shared<BVMacGlobalConvertAction>(), std::make_shared<BVMacGlobalInfoAction>(),
           std::make_shared<BVMacGlobalDeleteAction>()});
    flexibleSpace();
    group("searchActionGroup",
          {std::make_shared<BVMacGlobalSearchAction>([] {
              if (BVBrivantaApplicationDelegate* delegate = shared())
                  delegate->switchToSearchTasksTool();
          })});
    flexibleSpace();
    auto sync = std::make_shared<BVMacGlobalSyncAction>();
    sync->setCloudSync([this](BVBaseTasksOverviewController* controller) {
        cloudSyncingController()->syncWithCloudFromOverviewController(controller);
    });
    BVToolManager::addGlobalAction(sync);
}

void BVBrivantaApplicationDelegate::registerOverviewDelegates()
{
    using T = BVBrivantaTools;
    using F = BVMacToolOverviewDelegateFactory;
    // One delegate object per tool.
    F::registerMacOverviewDelegate(std::make_shared<BVMacTasksOverviewDelegate>(),
                                   T::todayIdentifier());
    F::registerMacOverviewDelegate(std::make_shared<BVMacTasksByProjectOverviewDelegate>(),
                                   T::projectsIdentifier());
    F::registerMacOverviewDelegate(std::make_shared<BVMacTasksOverviewDelegate>(),
                                   T::categoriesIdentifier());
    F::registerMacOverviewDelegate(std::make_shared<BVMacMoreTasksOverviewDelegate>(),
                                   T::inboxIdentifier());
    F::registerMacOverviewDelegate(std::make_shared<BVMacScratchTasksOverviewDelegate>(),
                                   T::scratchIdentifier());
    F::registerMacOverviewDelegate(std::make_shared<BVMacMoreTasksOverviewDelegate>(),
                                   T::somedayIdentifier());
    F::registerMacOverviewDelegate(std::make_shared<BVMacMoreTasksOverviewDelegate>(),
                                   T::prioritiesIdentifier());
    F::registerMacOverviewDelegate(std::make_shared<BVMacMoreTasksOverviewDelegate>(),
                                   T::assignedIdentifier());
    F::registerMacOverviewDelegate(std::make_shared<BVMacTasksOverviewDelegate>(),
                                   T::flaggedIdentifier());
    F::registerMacOverviewDelegate(std::make_shared<BVMacArchivedTasksOverviewDelegate>(),
                                   T::archiveIdentifier());
    F::registerMacOverviewDelegate(std::make_shared<BVMacOrganizeOverviewDelegate>(),
                                   T::organizeIdentifier());
    F::registerMacOverviewDelegate(std::make_shared<BVMacCalendarOverviewDelegate>(),
                                   T::calendarIdentifier());
    F::registerMacOverviewDelegate(std::make_shared<BVMacMoreTasksOverviewDelegate>(),
                                   T::searchTasksIdentifier());
}
