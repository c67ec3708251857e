// BVBrivantaApplicationDelegate: the application's life cycle and main window: the two start-up
// stages (awakeFromNib, applicationDidFinishLaunching), re-opening, the two termination stages,
// tool registration and switching, the sidebar, the main menu and its commands, and what the
// overview logic asks of the shell. Main thread only; one at a time.
#pragma once

#include "app/BVMacSourceListControllerDelegate.h"
#include "overview/BVApplicationDelegate.h"
#include "platform/Image.h"
#include "platform/Menu.h"
#include "syncclient/BVClientSyncApplicationDelegate.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class BVMacAnimatedImageView;
class BVMacBorderView;
class BVMacDetailPanel;
class BVCloudSyncingController;
class BVMacGlobalSyncAction;
class BVMacToolbar;
class BVMacToolbarController;
class BVMacSourceListController;
class BVMacSplitView;
class BVMacStatusBar;
class BVMacTableView;
class BVMainWindow;
class BVOverviewController;
class BVBaseTasksOverviewController;
class EXPersistenceManagerDelegate;
class EXRESTService;
class EXSyncedObject;
namespace platform {
class DropTarget;
class GlobalHotKey;
class View;
} // namespace platform

class BVBrivantaApplicationDelegate : public QObject,
                                      public BVApplicationDelegate,
                                      public BVMacSourceListControllerDelegate,
                                      public BVClientSyncApplicationDelegate,
                                      public platform::MenuItemValidation {
    Q_OBJECT

public:
    // Steps the delegate reaches through replaceable functions: the delegate itself, main() or
    // a test sets them; each is skipped while empty.
    struct Seams {
        // awakeFromNib and launch: the global quick-entry hot key is made, then registered.
        std::function<void()> makeHotKey;
        std::function<void()> registerHotKey;
        std::function<void()> unregisterHotKey;
        // The preferences' recorder: the hot key takes a new combination (key code and modifier
        // bits as stored); registering is a step of its own.
        std::function<void(uint16_t, uint64_t)> setHotKeyCombo;
        // awakeFromNib and termination: repeating-task roll-over and reminder timers.
        std::function<void()> startTimers;
        std::function<void()> stopTimers;
        // Launch and termination: the notification bridge.
        std::function<void()> startNotifications;
        std::function<void()> stopNotifications;
        // The quick-entry panel's place, where it is made; termination: storing its frame.
        std::function<void(BVMacDetailPanel&)> placeQuickEntryPanel;
        std::function<void()> saveQuickEntryPanelFrame;
        // Launch: drops on the main window, the Services entry and the link handler.
        std::function<void(BVMainWindow*)> registerOutsideEntryPoints;
        // Shows the preferences window at the front (it resumes the auto-sync scheduler when it
        // closes). None: the Preferences item is disabled.
        std::function<void()> showPreferences;
        // The task rows' always-show-notes flag.
        std::function<void(bool)> setAlwaysShowNotes;
        // Whether the desktop shows Brivanta's status-area icon: closing the main window then
        // hides it; without one, closing it quits.
        std::function<bool()> hasStatusArea;
        // Whether a client sync run is in progress; none: never. Made: the sync manager's flag.
        std::function<bool()> syncInProgress;
        // Starts a background client sync run without progress display. Made: the sync
        // background handler's start without a progress handler.
        std::function<void()> startBackgroundSync;
        // A final sync with progress on the controller's screen before quitting; true when it
        // started (termination then waits for the sync to end, however it ends).
        std::function<bool(BVBaseTasksOverviewController*)> startFinalSync;
        // Whether a client sync run, or the look-up of the desktop it goes to, is under way and
        // will still report its end. Made: the sync manager's flag and the background handler's
        // unreported runs.
        std::function<bool()> syncPending;
        // The main toolbar's Sync item: the frames it plays while a run lasts and the image it
        // shows after a failed run. Empty: the item keeps the images it has.
        std::function<QList<platform::Image>()> syncingAnimationIcons;
        std::function<QList<platform::Image>()> syncingErrorAnimationIcons;
    };

    explicit BVBrivantaApplicationDelegate(QObject* parent = nullptr);
    ~BVBrivantaApplicationDelegate() override;

    // The delegate that exists, null when none.
    static BVBrivantaApplicationDelegate* shared();

    Seams& seams() { return seams_; }

    // First start-up stage. False when the database could not be opened or is of an older
    // version that could not be upgraded; *error then says why, for the user, and no later step
    // ran (the caller shows the error and exits).
    bool awakeFromNib(QString* error = nullptr);
    // The database part of awakeFromNib, run before the delegate (and its window) is made: the
    // database is opened and the reading of what the first window shows begins while the window
    // is built. The next awakeFromNib takes its outcome (and its error) instead of opening again.
    static void openDatabaseAhead();
    // Second stage: frames, the start-up tool, sync.
    void applicationDidFinishLaunching();
    enum class TerminateReply { Now, Later };
    TerminateReply applicationShouldTerminate();
    void applicationWillTerminate();
    // Brings the main window back when none is visible; answers `hasVisibleWindows`.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Quit, a termination signal or logout: runs the termination stages and ends the event loop
    // with `exitCode` (at once, or when a final sync run ends). A second request while one waits
    // does nothing.
    void terminate(int exitCode = 0);
    // A sync run started (main thread): the Sync item plays its frames.
    void syncingDidStart(bool withProgress);
    // A sync run ended (main thread): the Sync item stops, showing the error image after a
    // failed run until the next start; a quit waiting for the sync completes.
    void syncingDidFinish(bool success);
    // The storage engine asks for a background run; from any thread, without waiting there.
    void persistenceDidInitiateSyncing();
    // A sync run's broker stored, changed or deleted the object (on the main thread, in the
    // order of the writes): the caches of its class are cleared, a checklist's menu item
    // follows, and the models of the tool on screen place it.
    void syncingBrokerDidInsertObject(const std::shared_ptr<EXSyncedObject>& object);
    void syncingBrokerDidUpdateObject(const std::shared_ptr<EXSyncedObject>& object);
    void syncingBrokerDidDeleteObject(const std::shared_ptr<EXSyncedObject>& object);
    // A background run's start and end, from its worker thread; the end reaches
    // syncingDidFinish on the main thread.
    void syncingDidStartOnMainThread(bool withProgress) override;
    void syncingDidFinishOnMainThread(bool success) override;
    // The look-up of a run's server failed or was cancelled, or its location was refused: a quit
    // waiting for that run completes.
    void syncingDidNotStart() override;

    // Outlets.
    BVMainWindow* window() const { return window_; }
    const std::shared_ptr<platform::Menu>& viewMenu() const { return viewMenu_; }
    BVMacBorderView* borderView() const { return borderView_; }
    BVMacSplitView* sourceListSplitView() const { return sourceListSplitView_; }
    platform::View* sourceListHolder() const { return sourceListHolder_; }
    platform::View* toolHolder() const { return toolHolder_; }
    BVMacStatusBar* statusBar() const { return statusBar_; }
    BVMacTableView* sourceList() const { return sourceList_; }
    BVMacSourceListController* sourceListController() const { return sourceListController_.get(); }
    const std::shared_ptr<EXRESTService>& brivantaService() const { return brivantaService_; }
    // The local sync service: made when there is none (or the one there no longer runs) and
    // started; true when it runs afterwards. A running service is left as it is.
    bool startBrivantaService();
    // Stops every REST service; the local one is let go.
    void stopBrivantaService();
    bool terminateAfterSynchronization() const { return terminateAfterSynchronization_; }

    // Tools.
    void registerTools();
    void registerGlobalActions();
    void switchToTool(const QString& identifier) override;
    // A null identifier means the start-up tool; an unknown one changes nothing. An index of 0
    // or more selects that navigation row afterwards.
    void switchToTool(const QString& identifier, int64_t navigationRowIndex);
    // The active tool's view's controller; null when none.
    BVOverviewController* activeOverviewController() const;
    void reloadActiveOverview() override;
    // The status bar after a list changed under the active tool.
    void updateStatusBar() override;
    void switchToSearchTasksTool();
    void switchToPreviouslyActiveTool() override;
    void switchToProjectsToolSelectingProjectAtIndex(int64_t index);

    // The main toolbar.
    BVMacToolbar* toolbar() const { return toolbar_; }
    BVMacToolbarController* toolbarController() const { return toolbarController_.get(); }
    // The Sync action, whose item the sync callbacks animate; null before registration.
    std::shared_ptr<BVMacGlobalSyncAction> syncAction() const;
    // The progress sheet of the runs the user starts and the set-up wizard; made on first use
    // and kept.
    const std::shared_ptr<BVCloudSyncingController>& cloudSyncingController();
    // Validates the toolbar's items now.
    void validateToolbarItems();
    // Validates them once the current event is handled (many requests make one validation).
    void setNeedsToolbarValidation();

    // Menus.
    const std::shared_ptr<platform::Menu>& mainMenu() const { return mainMenu_; }
    // The item of the main menu tree made for an outlet or command ("newTaskMenuItem",
    // "quitMenuItem", ...); null for an unknown name.
    std::shared_ptr<platform::MenuItem> menuItem(const QString& name) const;
    void localizeMainMenu();
    static void localizeMenu(platform::Menu& menu);
    bool validateMenuItem(platform::MenuItem* item) override;
    void updateMenuItemsForAllChecklists();
    void cacheMenuItemForInsertedChecklist(const BVProject& checklist) override;
    void cacheMenuItemForUpdatedChecklist(const BVProject& checklist) override;
    void cacheMenuItemForDeletedChecklist(const BVProject& checklist) override;
    const QHash<int64_t, std::shared_ptr<platform::MenuItem>>& checklistMenuItems() const
    {
        return checklistMenuItems_;
    }

    // Command handlers (the sender is the menu item).
    void menuItemQuitSelected(QObject* sender);
    void menuItemPreferencesSelected(QObject* sender);
    void menuItemTextEditSelected(QObject* sender);
    void menuItemQuickEntrySelected(QObject* sender);
    void menuItemNewProjectSelected(QObject* sender);
    void menuItemNewCategorySelected(QObject* sender);
    void menuItemSendViaEmailSelected(QObject* sender);
    void menuItemConvertToProjectSelected(QObject* sender);
    void menuItemShowInformationSelected(QObject* sender);
    void menuItemFindSelected(QObject* sender);
    void menuItemFindInAllTasksSelected(QObject* sender);
    void menuItemNewTaskSelected(QObject* sender);
    void menuItemGoToInsertRowSelected(QObject* sender);
    void menuItemInboxSelected(QObject* sender);
    void menuItemTodaySelected(QObject* sender);
    void menuItemScratchboardSelected(QObject* sender);
    void menuItemProjectsSelected(QObject* sender);
    void menuItemCategoriesSelected(QObject* sender);
    void menuClearRepositorySelected(QObject* sender);
    void menuResetSyncingSelected(QObject* sender);
    void menuItemDeleteAllCompleted(QObject* sender);
    void menuItemDeleteAllCancelled(QObject* sender);
    void menuItemEmptyTrash(QObject* sender);
    void menuItemSaveAsChecklistSelected(QObject* sender);
    void menuItemPrintSelected(QObject* sender);
    void menuItemAlwaysShowNotesSelected(QObject* sender);
    void menuItemMarkAsFlagged(QObject* sender);
    void menuItemMarkAsUnflagged(QObject* sender);
    void menuItemIncreasePriority(QObject* sender);
    void menuItemDecreasePriority(QObject* sender);
    void menuItemShowProjectChooser(QObject* sender);
    void menuItemShowCategoryChooser(QObject* sender);
    void submenuItemOfPasteFromChecklistSelected(QObject* sender);
    void menuItemMigrateRepositorySelected(QObject* sender);

    bool alwaysShowNotes() const { return alwaysShowNotes_; }

    // Outside entry points: the global hot key, links, handed-over and dropped text.
    // The hot key made at start-up from the stored combination; null before awakeFromNib.
    platform::GlobalHotKey* quickEntryHotkey() const { return quickEntryHotkey_.get(); }
    // The hot key's action: Brivanta comes to the front and quick entry opens (when a task list
    // is on screen; else only the window shows).
    void notificationOpenQuickEntry(QObject* sender);
    // A "brivanta://addTask?subject=..." link: an Inbox task, and the Inbox shown. False (and
    // nothing changed) for any other link.
    bool getUrl(const QString& url);
    // Text handed over ("--add-text"): quick entry with the text as notes, without bringing the
    // main window forward. False when no task list is on screen.
    bool serviceCreateInTrayItemForString(const QString& text);
    // A document handed to Brivanta: always refused.
    bool applicationOpenFile(const QString& path);
    // Text dropped on the main window (null when the drag carries none): Brivanta comes to the
    // front and quick entry opens with the text as notes. False when no task list is on screen.
    bool performDragOperation(const QString& text);
    // Does what the words of a start ask (BVCommandLine::requests), for the first start once
    // launched and for each later start handed over; a later start that asks nothing brings
    // the window back when `reopenWhenNothingAsked`.
    void handleArguments(const QStringList& arguments, bool reopenWhenNothingAsked);

protected:
    // Key and mouse releases in the main window may change what the toolbar's actions answer.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // After every switch, reload of the active overview, and when the main window shows, hides
    // or moves (the test probe listens).
    void screenChanged();
    // After the toolbar's items were validated.
    void toolbarValidated();

private:
    class PersistenceDelegate;

    void buildWindow();
    void registerOverviewDelegates();
    void buildMainMenu();
    void applyWindowChrome();
    void buildSourceList();
    void buildToolbar();
    void startSync();
    std::shared_ptr<platform::MenuItem> makeChecklistMenuItem(const BVProject& checklist);
    BVBaseTasksOverviewController* activeTasksController() const;
    void selectSourceListRow(int64_t section, int64_t row);
    void quitNow(int exitCode);
    // A quit waiting for a sync completes when nothing of a sync is under way any more.
    void quitIfSyncEnded();
    // The toolbar's Sync item while it exists; null otherwise.
    BVMacAnimatedImageView* syncItemView() const;
    // Fills the seams of the hot key, the quick-entry panel's frame and the window's drops.
    void installEntryPointSeams();
    // Brings the main window to the front when it shows; `showHidden` shows it when hidden.
    void activateApplication(bool showHidden);

    Seams seams_;
    std::shared_ptr<BVCloudSyncingController> cloudSyncingController_;
    BVMainWindow* window_ = nullptr;
    std::shared_ptr<platform::Menu> mainMenu_;
    std::shared_ptr<platform::Menu> viewMenu_;
    QHash<QString, std::shared_ptr<platform::MenuItem>> menuItems_;
    BVMacBorderView* borderView_ = nullptr;
    BVMacSplitView* sourceListSplitView_ = nullptr;
    platform::View* sourceListHolder_ = nullptr;
    platform::View* toolHolder_ = nullptr;
    BVMacStatusBar* statusBar_ = nullptr;
    BVMacTableView* sourceList_ = nullptr;
    std::unique_ptr<BVMacSourceListController> sourceListController_;
    BVMacToolbar* toolbar_ = nullptr;
    std::unique_ptr<BVMacToolbarController> toolbarController_;
    bool toolbarValidationPending_ = false;
    std::shared_ptr<EXPersistenceManagerDelegate> persistenceDelegate_;
    std::shared_ptr<EXRESTService> brivantaService_;
    QHash<int64_t, std::shared_ptr<platform::MenuItem>> checklistMenuItems_;
    bool terminateAfterSynchronization_ = false;
    bool terminating_ = false;
    // The database opened and checked, or *error set; what awakeFromNib did before its window
    // parts.
    static bool openDatabase(QString* error);

    bool schemaOpen_ = false;
    // Set once applicationWillTerminate closed the database: from then on nothing reads it,
    // and input still queued is dropped.
    bool closedForQuit_ = false;
    bool alwaysShowNotes_ = false;
    int exitCode_ = 0;
    std::unique_ptr<platform::GlobalHotKey> quickEntryHotkey_;
    std::unique_ptr<platform::DropTarget> windowDropTarget_;
};
