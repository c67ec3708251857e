// BVMacPreferencesWindowController: the preferences window. A toolbar of five pane buttons over a
// stack of panes: General (how far ahead Today shows due tasks), Syncing (how this computer
// syncs, automatic sync, the cloud login and the devices that sync with it), Checklists (list
// and delete), Sidebar (which tools the sidebar shows) and Repository (where the database lives
// and what it holds). One per process, its window reused. The command that shows it pauses the
// auto-sync scheduler; closing the window resumes it. Main thread only, except the loads of the
// device list, which run on the controller's own thread pool.
#pragma once

#include "syncclient/BVCloudDevice.h"
#include "toolkit/BVMacTableViewDataSource.h"
#include "toolkit/BVMacTableViewDelegate.h"

#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class BVBrivantaApplicationDelegate;
class BVMacSyncedDeviceCell;
class BVMacTableView;
class EXSyncedDevice;
class QAction;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QThreadPool;

class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolBar;
class QVBoxLayout;
class QWidget;
namespace platform {
class ShortcutField;
} // namespace platform

class BVMacPreferencesWindowController : public QObject,
                                          public BVMacTableViewDataSource,
                                          public BVMacTableViewDelegate {
    Q_OBJECT

public:
    // The delegate (weak) is asked to reload the active overview, to drop deleted checklists'
    // menu items and for the sidebar table.
    explicit BVMacPreferencesWindowController(BVBrivantaApplicationDelegate* delegate,
                                              QObject* parent = nullptr);
    ~BVMacPreferencesWindowController() override;

    // The window, built on first use.
    QWidget* window();
    // Brings the window to the front (built when needed).
    void showWindow();

    // Pane identifiers, in toolbar order.
    static QStringList toolbarItemIdentifiers();
    // Selects the pane of the identifier; an unknown one changes nothing.
    void toolbarItemSelected(const QString& identifier);
    QString selectedPane() const { return selectedPane_; }
    // The toolbar's button of a pane; null for an unknown identifier or before the window exists.
    QAction* toolbarAction(const QString& identifier) const;

    // General pane: an index of 0 to 3 is stored as the show-due choice and the active overview
    // reloads; any other index changes nothing.
    void showDuePopUpMenuItemSelected(int index);
    QComboBox* showDuePopUp() const { return showDuePopUp_; }

    // The global quick-entry hot key as the recorder drives it; an empty step is skipped.
    struct HotKeyService {
        std::function<void()> unregisterHotKey;
        std::function<void(uint16_t keyCode, uint64_t modifierFlags)> setKeyCombo;
        std::function<void()> registerHotKey;
    };
    void setHotKeyService(HotKeyService service) { hotKeyService_ = std::move(service); }
    platform::ShortcutField* quickEntryHotkeyRecorder() const { return quickEntryHotkeyRecorder_; }
    // A new combination from the recorder: stored, then the hot key is unregistered, given the
    // stored combination and registered again.
    void shortcutRecorderKeyComboDidChange(uint16_t keyCode, uint64_t modifierFlags);
    // Why a combination cannot be taken (a menu item's shortcut); empty when it can.
    QString shortcutRecorderRefusal(uint16_t keyCode, uint64_t modifierFlags) const;

    // Syncing pane. The local sync service and the sync state as the pane reaches them; an empty
    // step falls back to the application's own (the delegate's service, the sync managers).
    struct SyncHooks {
        // Whether a sync run is in progress (client or server); a mode change waits for its end.
        std::function<bool()> syncInProgress;
        std::function<bool()> isServiceRunning;
        // Makes the service when there is none and starts it; true when it runs.
        std::function<bool()> startService;
        std::function<void()> stopAllServices;
    };
    void setSyncHooks(SyncHooks hooks) { syncHooks_ = std::move(hooks); }
    QComboBox* syncingModePopUp() const { return syncingModePopUp_; }
    QCheckBox* autoSyncingCheckbox() const { return autoSyncingCheckbox_; }
    QLabel* cloudLoginLabel() const { return cloudLoginLabel_; }
    QLineEdit* cloudLoginField() const { return cloudLoginField_; }
    // A pop-up choice (0 this computer, 1 cloud, 2 none): asks for confirmation in a sheet;
    // while a sync runs, says why it cannot change now and puts the pop-up back.
    void syncingModePopUpMenuItemSelected(int index);
    // The sheet's end: only the alternate button (0, OK) changes the mode to the item `index`:
    // the local service starts or every service stops; when the mode changed, paired devices
    // and master ids are forgotten, periodic sync stops and auto-sync follows the mode. A
    // failed start of the local service is shown and keeps the stored mode.
    void syncingModeConfirmationSheetDidEnd(int returnCode, int index);
    // The check box was clicked: stores the switch; periodic sync runs only when the switch is
    // on and a server is configured.
    void autoSyncingCheckboxSelected();
    // The pop-up shows the stored mode (an unknown one leaves it).
    void resetSyncingModePopUp();
    // The check box shows the switch; enabled only in cloud mode.
    void resetAutoSyncingCheckbox();
    // Null shows empty text.
    void updateCloudLoginFieldValue(const QString& login);

    // The device list: in cloud mode the cloud account's devices, else the devices paired with
    // this computer.
    using ClientDevice = std::variant<BVCloudDevice, std::shared_ptr<EXSyncedDevice>>;
    // Loads the list on the controller's thread pool with a broker of its own; the newest load's
    // result replaces the list on the main thread (an older one that ends later is dropped).
    void reloadClientDevices();
    // Null before the first load.
    const std::optional<std::vector<ClientDevice>>& clientDevices() const { return clientDevices_; }
    // Whether the list shown came from the cloud account.
    bool clientDevicesFromCloud() const { return clientDevicesFromCloud_; }
    // The number of loads started; and of those, the loads whose results arrived (also dropped).
    uint64_t clientDeviceLoadsStarted() const { return loadGeneration_; }
    uint64_t clientDeviceLoadsEnded() const { return loadsEnded_; }
    BVMacTableView* syncedMobileDevicesTableView() const { return syncedMobileDevicesTableView_; }
    QPushButton* setToPrimaryButton() const { return setToPrimaryButton_; }
    QPushButton* deleteDeviceButton() const { return deleteDeviceButton_; }
    // With exactly one cloud device selected: that device becomes the account's primary one.
    void setToPrimaryButtonPressed();
    // With a selected device: asks once for all of them.
    void deleteDeviceButtonPressed();
    // The sheet's end: the alternate button (0) deletes each selected device, in the cloud
    // account or the paired record.
    void deleteDeviceConfirmationSheetDidEnd(int returnCode);
    // The description line of a device row: "Last synced: <date>" or "N/A", and the primary
    // mark of a cloud device.
    static QString deviceDescription(const ClientDevice& device);

    // Device table (the pane's table only; other tables get neutral answers).
    BVMacTableViewCell* cellForRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path,
                                              BVMacTableViewCell* reusableCell) override;
    int64_t numberOfSectionsInTableView(BVMacTableView* table) override;
    QString titleForHeaderInSection(BVMacTableView* table, int64_t section) override;
    int64_t numberOfRowsInSection(BVMacTableView* table, int64_t section) override;
    uint32_t implementedDelegateOperations() const override;
    void didSelectRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path) override;

    // Checklists pane.
    void reloadChecklists();
    const std::vector<int64_t>& checklists() const { return checklists_; }
    QListWidget* checklistsList() const { return checklistsList_; }
    QPushButton* deleteChecklistButton() const { return deleteChecklistButton_; }
    // "Created: <long date, short time> (One Task|N Tasks)".
    static QString checklistDescription(int64_t checklistId);
    // With a selected row: asks for confirmation in a sheet; nothing otherwise. The sheet's
    // default button deletes.
    void deleteChecklistButtonPressed();
    // What the sheet's end does: the default button (1) deletes the selected checklists.
    void deleteChecklistConfirmationSheetDidEnd(int returnCode);
    // The open confirmation sheet; null when none.
    QMessageBox* confirmationSheet() const { return confirmationSheet_; }

    // Sidebar pane: the check box of each tool, and what was clicked since the window opened
    // (kept here, so a box never read back decides nothing).
    QCheckBox* sidebarCheckBox(const QString& toolIdentifier) const;
    void setSidebarChoice(const QString& toolIdentifier, bool shown);
    QScrollArea* sidebarScrollArea() const { return sidebarScrollArea_; }

    // Repository pane.
    void reloadRepositoryInfoValues();
    QLabel* repositoryLocationField() const { return repositoryLocationField_; }
    QLabel* projectsField() const { return projectsField_; }
    QLabel* categoriesField() const { return categoriesField_; }
    QLabel* tasksField() const { return tasksField_; }

    // Window life: coming to the front reloads the lists and counts and clears selections;
    // closing saves the sidebar choices and resumes the auto-sync scheduler.
    void windowDidBecomeKey();
    void windowWillClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Performs the main menu's shortcut for a key the focused control does not want; false when
    // there is none.
    static bool performMenuShortcut(QWidget* focus, const QKeyEvent& key);

private:
    void windowDidLoad();
    QWidget* makeGeneralPane();
    QWidget* makeSyncingPane();
    QWidget* makeChecklistsPane();
    QWidget* makeSidebarPane();
    QWidget* makeRepositoryPane();
    void reloadSidebarChoices();
    int32_t currentSyncingMode() const;
    bool syncInProgress() const;
    // An information sheet on the window (nothing to decide).
    void showInformationSheet(const QString& message, const QString& text);
    void clientDevicesDidLoad(uint64_t generation, bool fromCloud,
                              std::vector<ClientDevice> devices, const QString& login);
    // The selected rows of the device table, in row order, within the list.
    std::vector<int64_t> selectedDeviceRows() const;
    // Whether the list shown belongs to the stored mode (a list of the other kind is never
    // acted on).
    bool clientDevicesMatchMode() const;
    void updateDeviceButtons();

    BVBrivantaApplicationDelegate* delegate_;
    QPointer<QWidget> window_;
    QToolBar* toolbar_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QHash<QString, QAction*> toolbarActions_;
    QHash<QString, QWidget*> panes_;
    QString selectedPane_;
    bool open_ = false;

    QComboBox* showDuePopUp_ = nullptr;
    platform::ShortcutField* quickEntryHotkeyRecorder_ = nullptr;
    HotKeyService hotKeyService_;
    // The hot key stepped aside while the recorder records.
    bool hotKeySuspended_ = false;

    std::vector<int64_t> checklists_;
    QListWidget* checklistsList_ = nullptr;
    QPushButton* deleteChecklistButton_ = nullptr;
    QPointer<QMessageBox> confirmationSheet_;

    SyncHooks syncHooks_;
    QComboBox* syncingModePopUp_ = nullptr;
    QCheckBox* autoSyncingCheckbox_ = nullptr;
    QLabel* cloudLoginLabel_ = nullptr;
    QLineEdit* cloudLoginField_ = nullptr;
    BVMacTableView* syncedMobileDevicesTableView_ = nullptr;
    QPushButton* setToPrimaryButton_ = nullptr;
    QPushButton* deleteDeviceButton_ = nullptr;
    std::optional<std::vector<ClientDevice>> clientDevices_;
    bool clientDevicesFromCloud_ = false;
    // Loads are numbered; only the newest one's result is shown.
    uint64_t loadGeneration_ = 0;
    uint64_t loadsEnded_ = 0;
    std::unique_ptr<QThreadPool> operationQueue_;

    QScrollArea* sidebarScrollArea_ = nullptr;
    QHash<QString, QCheckBox*> sidebarCheckBoxes_;
    QHash<QString, bool> sidebarChoices_;

    QLabel* repositoryLocationField_ = nullptr;
    QLabel* projectsField_ = nullptr;
    QLabel* categoriesField_ = nullptr;
    QLabel* tasksField_ = nullptr;
};
