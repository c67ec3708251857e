/*
 * Builds the preferences window on first use and ties its five panes to the stored preferences,
 * the sync managers, the checklists and the sidebar's tools. A click on a toolbar action brings up
 * the pane with the same identifier. Most choices are stored at once, but sidebar choices wait in
 * a map until the window closes, and a new syncing mode or a deletion first needs a confirmation
 * sheet. Device lists are loaded on worker threads and handed back to the main thread under a
 * generation number, so only the newest load fills the table. Each activation of the window
 * refreshes what it shows.
 */
#include "app/BVMacPreferencesWindowController.h"

#include "app/BVBrivantaApplicationDelegate.h"
#include "app/BVMacSyncedDeviceCell.h"
#include "core/Log.h"
#include "model/BVObjectManager.h"
#include "model/BVPreferences.h"
#include "model/BVProject.h"
#include "overview/BVTool.h"
#include "overview/BVToolGroup.h"
#include "overview/BVToolManager.h"
#include "platform/Image.h"
#include "platform/KeyMap.h"
#include "platform/Menu.h"
#include "platform/ShortcutField.h"
#include "platform/Window.h"
#include "restservice/EXRESTServiceManager.h"
#include "storage/EXBroker.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXSyncedDevice.h"
#include "storage/NXSessionFactory.h"
#include "syncclient/BVClientSyncManager.h"
#include "syncclient/BVCloudClient.h"
#include "syncserver/BVServerSyncManager.h"
#include "toolkit/BVMacScrollView.h"
#include "toolkit/BVMacTableView.h"
#include "values/BVIndexPath.h"
#include "values/BVLocalizable.h"
#include "values/EXICU.h"
#include "values/EXLocalizable.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QShortcut>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <unicode/datefmt.h>

#include <algorithm>
#include <memory>

namespace {

// The key is read as Latin-1, which is enough for the plain ASCII keys used throughout.
QString localize(const char* key)
{
    return EXLocalizable::localize(QLatin1String(key));
}

// The colon is added here, so the localized texts themselves carry none and the same key can also
// serve without it, as "RepositoryInfo" does for a toolbar label.
QString labelText(const char* key)
{
    return localize(key) + QLatin1Char(':');
}

// One toolbar entry. The identifier is also the key of both lookup maps and, with "Pane" appended,
// the page's object name, so it has to match the names that windowDidLoad gives its pages.
struct PaneItem {
    const char* identifier;
    const char* labelKey;
    const char* image;
};

// Toolbar order; the pictures are the application's own.
constexpr PaneItem kPanes[] = {
    {"General", "PreferencesTabGeneral", "gear"},
    {"Syncing", "PreferencesTabSyncing", "cloud"},
    {"Checklists", "PreferencesTabChecklists", "icon-checklist"},
    {"Sourcelist", "PreferencesTabSidebar", "icon-organize"},
    {"RepositoryInfo", "RepositoryInfo", "computer"},
};

// The toolbar's and the checklist list's pictures, in points.
constexpr int kIconPoints = 32;

// The picture at kIconPoints, whatever size it was drawn at: a smaller one would stand shorter
// than its neighbours in the toolbar (an icon is never scaled up by the toolbar itself).
QIcon iconNamed(const char* name)
{
    // An image without bitmaps skips the loop and gives an empty icon, so last() below is never
    // asked of an empty list.
    QIcon icon;
    const QList<QImage> bitmaps = platform::Image::named(QLatin1String(name)).representations();
    for (const QImage& bitmap : bitmaps) {
        const double scale = bitmap.devicePixelRatio();
        // The target is in device pixels: a bitmap with ratio 1 must be 32 pixels wide and one
        // with ratio 2 must be 64. Only the width is compared, and a bitmap that already has it is
        // used untouched.
        const int pixels = qRound(kIconPoints * scale);
        QImage sized = bitmap;
        if (bitmap.width() != pixels) {
            // From the densest bitmap, so that scaling up stays as sharp as it can.
            sized = bitmaps.last().scaled(pixels, pixels, Qt::KeepAspectRatio,
                                          Qt::SmoothTransformation);
            // The scaled copy may come from a bitmap of another density, so it must be given the
            // ratio of the one it replaces. With ratio 2 its 64 pixels then count as 32 points;
            // with ratio 1 they would show at twice the size.
            sized.setDevicePixelRatio(scale);
        }
        icon.addPixmap(QPixmap::fromImage(sized));
    }
    return icon;
}

// Long date and short time in the user's locale.
QString longDateShortTime(const QDateTime& date)
{
    // A device that has never synced has an invalid date. It ends here as an empty string, before
    // the conversion to ICU's time, which needs a real one.
    if (!date.isValid())
        return QString();
    const std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kLong, icu::DateFormat::kShort));
    // ICU returns null when it cannot make a formatter, for example without its locale data. Qt's
    // fixed English text form then stands in, so the date still shows.
    if (!format)
        return date.toString(Qt::TextDate);
    icu::UnicodeString text;
    format->format(EXICU::toUDate(date), text);
    return EXICU::fromUnicodeString(text);
}

// A read-only value the user can still select and copy. It has no parent yet: the form layout it
// is added to hands it to the pane, which then deletes it.
QLabel* valueField()
{
    auto* field = new QLabel;
    field->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return field;
}

} // namespace

// Nothing is built here; the window and its panes come with the first call of window(). The
// delegate may be null, and each use of it checks for that.
BVMacPreferencesWindowController::BVMacPreferencesWindowController(
    BVBrivantaApplicationDelegate* delegate, QObject* parent)
    : QObject(parent), delegate_(delegate)
{
}

BVMacPreferencesWindowController::~BVMacPreferencesWindowController()
{
    // No load may still reach this controller.
    if (operationQueue_)
        operationQueue_->waitForDone();
    // The window was made without a parent, so nobody else deletes it. It goes after the wait
    // above and takes the toolbar, the pages and any open sheet with it as its children.
    delete window_;
}

// In toolbar order, straight from kPanes, so it can be asked before the window exists.
QStringList BVMacPreferencesWindowController::toolbarItemIdentifiers()
{
    QStringList identifiers;
    for (const PaneItem& pane : kPanes)
        identifiers << QLatin1String(pane.identifier);
    return identifiers;
}

// Gives the window without showing it and builds it when there is none. Sidebar choices and the
// panes' first values are therefore loaded here, while the device list waits for the window's
// activation.
QWidget* BVMacPreferencesWindowController::window()
{
    if (!window_)
        windowDidLoad();
    return window_;
}

void BVMacPreferencesWindowController::showWindow()
{
    QWidget* shown = window();
    // Called again while the window is open, this only brings it forward. Reloading the choices
    // then would throw away the check boxes the user has changed but not yet applied, since they
    // are applied at closing.
    if (!open_) {
        open_ = true;
        // Each opening starts from what the sidebar shows now.
        reloadSidebarChoices();
    }
    shown->show();
    shown->raise();
    shown->activateWindow();
}

// Builds everything once. The order matters at the end: toolbarItemSelected looks up both the
// action and the page, so the two maps must be filled before the first pane is chosen.
void BVMacPreferencesWindowController::windowDidLoad()
{
    window_ = new QWidget(nullptr, Qt::Window);
    window_->setObjectName(QStringLiteral("preferencesWindow"));
    window_->setWindowTitle(localize("Preferences"));
    window_->installEventFilter(this);
    // Keys reach the focused control before the window: menu shortcuts are looked at first.
    qApp->installEventFilter(this);
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    toolbar_ = new QToolBar(window_);
    toolbar_->setObjectName(QStringLiteral("preferencesToolbar"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(kIconPoints, kIconPoints));
    toolbar_->setMovable(false);
    layout->addWidget(toolbar_);
    stack_ = new QStackedWidget(window_);
    layout->addWidget(stack_, 1);

    // An action group is exclusive by default: checking one action unchecks the one before it, so
    // exactly one pane is marked once the first has been chosen.
    auto* selectable = new QActionGroup(toolbar_);
    for (const PaneItem& pane : kPanes) {
        const QString identifier = QLatin1String(pane.identifier);
        QAction* action = toolbar_->addAction(iconNamed(pane.image), localize(pane.labelKey));
        action->setObjectName(identifier);
        action->setCheckable(true);
        selectable->addAction(action);
        // The signal triggered comes from the user's click and not from setChecked, so
        // toolbarItemSelected can check the action without being called again.
        connect(action, &QAction::triggered, this,
                [this, identifier] { toolbarItemSelected(identifier); });
        toolbarActions_.insert(identifier, action);
    }
    const QList<std::pair<QString, QWidget*>> panes = {
        {QStringLiteral("General"), makeGeneralPane()},
        {QStringLiteral("Syncing"), makeSyncingPane()},
        {QStringLiteral("Checklists"), makeChecklistsPane()},
        {QStringLiteral("Sourcelist"), makeSidebarPane()},
        {QStringLiteral("RepositoryInfo"), makeRepositoryPane()},
    };
    // Pages are found by identifier and not by their position in the stack, so this list need not
    // keep the toolbar's order. An identifier missing here would leave a toolbar button that does
    // nothing.
    for (const auto& [identifier, pane] : panes) {
        pane->setObjectName(identifier + QStringLiteral("Pane"));
        stack_->addWidget(pane);
        panes_.insert(identifier, pane);
    }
    // Closed from the keyboard as other windows of the desktop are.
    auto* close = new QShortcut(QKeySequence::Close, window_);
    connect(close, &QShortcut::activated, window_, &QWidget::close);
    window_->resize(560, 440);
    toolbarItemSelected(QStringLiteral("General"));
}

// Null for an unknown identifier and before the window has been built.
QAction* BVMacPreferencesWindowController::toolbarAction(const QString& identifier) const
{
    return toolbarActions_.value(identifier);
}

void BVMacPreferencesWindowController::toolbarItemSelected(const QString& identifier)
{
    QWidget* pane = panes_.value(identifier);
    QAction* action = toolbarActions_.value(identifier);
    // An unknown identifier, a disabled action or a call before the window is built leaves the
    // present pane and selectedPane_ as they are.
    if (!pane || !action || !action->isEnabled())
        return;
    selectedPane_ = identifier;
    action->setChecked(true);
    stack_->setCurrentWidget(pane);
}

// General.

QWidget* BVMacPreferencesWindowController::makeGeneralPane()
{
    auto* pane = new QWidget;
    auto* form = new QFormLayout(pane);
    showDuePopUp_ = new QComboBox(pane);
    showDuePopUp_->setObjectName(QStringLiteral("showDuePopUp"));
    // The order is the stored format: item 0 ("DueTomorrow") is stored as 0 and item 3
    // ("Due7Days") as 3. Reordering or inserting an item would change the meaning of values
    // already stored.
    for (const char* key : {"DueTomorrow", "Due3Days", "Due5Days", "Due7Days"})
        showDuePopUp_->addItem(localize(key));
    // A value outside 0 to 3 is not forced into range. The pop-up stays on its first item, which
    // it took when that was added, and the preference is left alone until the user picks
    // something.
    const int64_t stored = BVPreferences::getShowDue();
    if (stored >= 0 && stored <= 3)
        showDuePopUp_->setCurrentIndex(int(stored));
    // The signal activated is sent for a user's choice only, so setting the index from code never
    // writes the preference back.
    connect(showDuePopUp_, &QComboBox::activated, this,
            &BVMacPreferencesWindowController::showDuePopUpMenuItemSelected);
    form->addRow(labelText("ShowDue"), showDuePopUp_);

    quickEntryHotkeyRecorder_ = new platform::ShortcutField(pane);
    quickEntryHotkeyRecorder_->setObjectName(QStringLiteral("shortcutField"));
    quickEntryHotkeyRecorder_->setRecordingPrompt(localize("ShortcutFieldRecording"));
    // The stored combination goes in before keyComboDidChange is connected below, so filling the
    // field cannot run the handler that stores and registers a new one.
    quickEntryHotkeyRecorder_->setKeyCombo(uint16_t(BVPreferences::quickEntryKeyCode()),
                                           uint64_t(BVPreferences::quickEntryModifiers()));
    quickEntryHotkeyRecorder_->setRefusal(
        [this](uint16_t keyCode, uint64_t modifierFlags, const QKeySequence&) {
            return shortcutRecorderRefusal(keyCode, modifierFlags);
        });
    // While recording, the current combination reaches the field instead of the global grab.
    connect(quickEntryHotkeyRecorder_, &platform::ShortcutField::recordingStarted, this, [this] {
        // The flag remembers that the hot key was released here. The end of recording registers it
        // again only in that case, so a service without an unregister hook is not registered a
        // second time.
        if (hotKeyService_.unregisterHotKey) {
            hotKeyService_.unregisterHotKey();
            hotKeySuspended_ = true;
        }
    });
    connect(quickEntryHotkeyRecorder_, &platform::ShortcutField::recordingEnded, this, [this] {
        if (hotKeySuspended_ && hotKeyService_.registerHotKey)
            hotKeyService_.registerHotKey();
        hotKeySuspended_ = false;
    });
    // A new combination is handled by its own method, which registers the hot key itself and
    // lowers hotKeySuspended_. A recordingEnded that comes after it then finds nothing to restore.
    connect(quickEntryHotkeyRecorder_, &platform::ShortcutField::keyComboDidChange, this,
            &BVMacPreferencesWindowController::shortcutRecorderKeyComboDidChange);
    form->addRow(labelText("QuickEntryHotkey"), quickEntryHotkeyRecorder_);
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // Wayland lets no application grab keys: the desktop runs the command instead.
        auto* note = new QLabel(localize("QuickEntryHotkeyWayland"), pane);
        note->setObjectName(QStringLiteral("waylandNote"));
        note->setWordWrap(true);
        note->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString(), note);
    }
    return pane;
}

// The item's index is the stored value. The preference is written before the overview reloads, so
// that the reload can already work with the new span.
void BVMacPreferencesWindowController::showDuePopUpMenuItemSelected(int index)
{
    if (index < 0 || index > 3)
        return;
    BVPreferences::setShowDue(index);
    if (delegate_)
        delegate_->reloadActiveOverview();
}

// Stores the combination, then moves the hot key over to it: the old one is released, the new one
// set, and only then registered. Each hook of the service is optional, and without them the choice
// is still stored for later.
void BVMacPreferencesWindowController::shortcutRecorderKeyComboDidChange(uint16_t keyCode,
                                                                         uint64_t modifierFlags)
{
    BVPreferences::setQuickEntryKeyCode(keyCode);
    BVPreferences::setQuickEntryModifiers(int64_t(modifierFlags));
    // This method does the registering itself, so the end of the recording must not do it once
    // more.
    hotKeySuspended_ = false;
    if (hotKeyService_.unregisterHotKey)
        hotKeyService_.unregisterHotKey();
    if (hotKeyService_.setKeyCombo)
        hotKeyService_.setKeyCombo(uint16_t(BVPreferences::quickEntryKeyCode()),
                                   uint64_t(BVPreferences::quickEntryModifiers()));
    if (hotKeyService_.registerHotKey)
        hotKeyService_.registerHotKey();
}

// Looks through the whole main menu for an item that already uses the combination and returns the
// message naming it, or an empty string when none does. Without a delegate or a main menu there is
// nothing to collide with.
QString BVMacPreferencesWindowController::shortcutRecorderRefusal(uint16_t keyCode,
                                                                  uint64_t modifierFlags) const
{
    if (!delegate_ || !delegate_->mainMenu())
        return QString();
    // Only these four modifiers are compared. Other bits in the flags are masked off on both
    // sides, so they can neither hide a clash nor make one up.
    constexpr uint64_t relevant = platform::ShiftKeyMask | platform::ControlKeyMask
        | platform::OptionKeyMask | platform::CommandKeyMask;
    // The queue replaces recursion: each submenu is appended and looked through later, so clashes
    // in the upper levels are found first. An item that opens a submenu is not compared itself.
    QList<std::shared_ptr<platform::Menu>> pending = {delegate_->mainMenu()};
    while (!pending.isEmpty()) {
        const auto menu = pending.takeFirst();
        for (const auto& item : menu->items()) {
            if (item->hasSubmenu()) {
                pending << item->submenu();
                continue;
            }
            // Only equivalents of a single character can be compared this way; empty and longer
            // ones are passed over.
            const QString key = item->keyEquivalent();
            if (item->isSeparatorItem() || key.size() != 1)
                continue;
            // As the menu matches a key: an upper-case equivalent includes Shift.
            uint64_t wanted = item->keyEquivalentModifierMask() & relevant;
            // Example: "n" with Command wants Command alone, while "N" with Command wants Command
            // and Shift. Both give the same key code below, since the key is put in upper case for
            // the lookup, so this bit is what tells them apart.
            if (key != key.toLower())
                wanted |= platform::ShiftKeyMask;
            const int qtKey = key.toUpper().at(0).unicode();
            if (platform::KeyMap::keyCode(qtKey) == keyCode && wanted == (modifierFlags & relevant))
                return localize("ShortcutTakenByMenu").arg(item->title());
        }
    }
    return QString();
}

// Syncing.

namespace {

// Pop-up items in order: this computer serves the local network (mode 1), the cloud (2), none (3).
constexpr int32_t kModeOfItem[] = {1, 2, 3};

// A variant can hold a null paired device; its name is then empty rather than a crash.
QString deviceName(const BVMacPreferencesWindowController::ClientDevice& device)
{
    if (const auto* cloud = std::get_if<BVCloudDevice>(&device))
        return cloud->name();
    const auto& paired = std::get<std::shared_ptr<EXSyncedDevice>>(device);
    return paired ? paired->name() : QString();
}

// The format must contain %1, which the device's name replaces.
void logDevice(const char* format, const QString& name)
{
    platform::log(QString::fromLatin1(format).arg(name));
}

// What one load found, made on a worker thread with its own broker.
struct DeviceLoad {
    std::vector<BVMacPreferencesWindowController::ClientDevice> devices;
    // Stays null for a local load and when no server device is stored, which leaves the login
    // field empty.
    QString login;
};

// Runs on a pool thread, so it must touch neither widgets nor the controller. Local devices come
// from the database; cloud devices come from the service, reached with the account kept in the
// stored server device. When there is no broker or no account the result is empty, which the table
// shows as no rows.
DeviceLoad loadClientDevices(bool cloud)
{
    DeviceLoad load;
    const auto broker = EXPersistenceManager::createBackgroundBroker();
    if (!broker)
        return load;
    if (!cloud) {
        for (auto& device : BVServerSyncManager::listAllClientDevicesWithBroker(*broker))
            load.devices.emplace_back(std::move(device));
        broker->close();
        return load;
    }
    const auto server = BVClientSyncManager::loadServerDevice(*broker);
    // Only the server device is needed from the database, so the broker is closed before the
    // network calls, which may take long.
    broker->close();
    // No account set up: nothing to ask the service, and no token to ask with.
    if (!server)
        return load;
    const auto client = BVClientSyncManager::createCloudClientForServerDevice(server);
    if (!BVClientSyncManager::verifyTrustedToken(client.get(), server->trustedToken()))
        platform::log(
            QStringLiteral("ERROR: Could not verify token for listing cloud login and devices"));
    // The login is fetched separately from the list, so it can show even when the listing below
    // brings nothing.
    load.login = BVClientSyncManager::getUserLoginForCloudClient(client.get());
    // A listing without a result and an account without devices look alike to the caller: both
    // leave the vector empty.
    if (auto devices = BVClientSyncManager::listSyncedDevicesForCloudClient(client.get()))
        for (BVCloudDevice& device : *devices)
            load.devices.emplace_back(std::move(device));
    return load;
}

// A busy pointer while the main thread waits for the cloud service.
class BusyCursor {
public:
    // Qt keeps override cursors on a stack, so each one set must be restored exactly once. The
    // destructor does that on every way out of the scope, and copying is forbidden because a copy
    // would restore a second time.
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

// Builds the mode pop-up, the automatic syncing box, the login field and the device table, and
// sets them from the stored preferences. This object is the table's data source and delegate, so
// it has to answer for an empty list until the first load has arrived.
QWidget* BVMacPreferencesWindowController::makeSyncingPane()
{
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    syncingModePopUp_ = new QComboBox(pane);
    syncingModePopUp_->setObjectName(QStringLiteral("syncingModePopUp"));
    for (const char* key : {"MacBonjourL", "CloudInternetL", "NoneDisabled"})
        syncingModePopUp_->addItem(localize(key));
    connect(syncingModePopUp_, &QComboBox::activated, this,
            &BVMacPreferencesWindowController::syncingModePopUpMenuItemSelected);
    form->addRow(labelText("SynchronizationMode"), syncingModePopUp_);
    // Setting the index from code does not send activated, so this opens no confirmation sheet.
    resetSyncingModePopUp();

    autoSyncingCheckbox_ = new QCheckBox(localize("AutoSynchronizing"), pane);
    autoSyncingCheckbox_->setObjectName(QStringLiteral("autoSyncingCheckbox"));
    // The signal clicked, unlike toggled, is not sent by setChecked, so the resets below and at
    // each activation do not run the handler.
    connect(autoSyncingCheckbox_, &QCheckBox::clicked, this,
            &BVMacPreferencesWindowController::autoSyncingCheckboxSelected);
    form->addRow(QString(), autoSyncingCheckbox_);
    resetAutoSyncingCheckbox();

    cloudLoginLabel_ = new QLabel(labelText("CloudLogin"), pane);
    cloudLoginField_ = new QLineEdit(pane);
    cloudLoginField_->setObjectName(QStringLiteral("cloudLoginField"));
    cloudLoginField_->setReadOnly(true);
    cloudLoginLabel_->setBuddy(cloudLoginField_);
    // Dimmed outside cloud mode, where there is no login to show.
    cloudLoginLabel_->setEnabled(currentSyncingMode() == 2);
    form->addRow(cloudLoginLabel_, cloudLoginField_);

    auto* devicesLabel = new QLabel(labelText("SyncedMobileDevices"), pane);
    layout->addWidget(devicesLabel);
    auto* scrollView = new BVMacScrollView(QRectF(0, 0, 400, 200));
    scrollView->setObjectName(QStringLiteral("syncedMobileDevicesScrollView"));
    scrollView->setHasVerticalScroller(true);
    scrollView->setHasHorizontalScroller(false);
    scrollView->setAutohidesScrollers(true);
    syncedMobileDevicesTableView_ = new BVMacTableView(QRectF());
    syncedMobileDevicesTableView_->setDebugName(QStringLiteral("SyncedDevices"));
    // Deleting works on all selected rows, while making a device primary needs exactly one.
    syncedMobileDevicesTableView_->setAllowsMultipleSelections(true);
    scrollView->setDocumentView(syncedMobileDevicesTableView_);
    syncedMobileDevicesTableView_->setDataSource(this);
    syncedMobileDevicesTableView_->setDelegate(this);
    devicesLabel->setBuddy(syncedMobileDevicesTableView_);
    layout->addWidget(scrollView, 1);

    setToPrimaryButton_ = new QPushButton(localize("SetAsPrimary"), pane);
    setToPrimaryButton_->setObjectName(QStringLiteral("setToPrimaryButton"));
    deleteDeviceButton_ = new QPushButton(localize("DeleteDevice"), pane);
    deleteDeviceButton_->setObjectName(QStringLiteral("deleteDeviceButton"));
    // Both wait for a selection; updateDeviceButtons enables them again.
    setToPrimaryButton_->setEnabled(false);
    deleteDeviceButton_->setEnabled(false);
    connect(setToPrimaryButton_, &QPushButton::clicked, this,
            &BVMacPreferencesWindowController::setToPrimaryButtonPressed);
    connect(deleteDeviceButton_, &QPushButton::clicked, this,
            &BVMacPreferencesWindowController::deleteDeviceButtonPressed);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(setToPrimaryButton_);
    buttons->addWidget(deleteDeviceButton_);
    layout->addLayout(buttons);
    // The list is loaded when the window comes to the front.
    return pane;
}

// Read from the preferences at each call and never cached, so a change made outside this window is
// seen as well. The code here stores 1 for the local network, 2 for the cloud and 3 for none.
int32_t BVMacPreferencesWindowController::currentSyncingMode() const
{
    return int32_t(BVPreferences::syncingMode());
}

// A hook, when set, replaces the question to both managers. Otherwise a run on either side counts,
// as the client or as the server.
bool BVMacPreferencesWindowController::syncInProgress() const
{
    if (syncHooks_.syncInProgress)
        return syncHooks_.syncInProgress();
    return BVClientSyncManager::syncInProgress() || BVServerSyncManager::isSyncInProgress();
}

// Puts the pop-up back to the stored mode. The pop-up shows the user's pick before it is
// confirmed, so each path that gives up a change has to call this.
void BVMacPreferencesWindowController::resetSyncingModePopUp()
{
    if (!syncingModePopUp_)
        return;
    const int32_t mode = currentSyncingMode();
    // Mode 2 is found at index 1 of kModeOfItem, so item 1 is shown. A stored value that is not in
    // the table leaves the pop-up where it was.
    for (int item = 0; item < 3; ++item)
        if (kModeOfItem[item] == mode)
            syncingModePopUp_->setCurrentIndex(item);
}

// Automatic syncing belongs to cloud mode, so the box can be changed only there. It still shows
// the stored value in the other modes.
void BVMacPreferencesWindowController::resetAutoSyncingCheckbox()
{
    if (!autoSyncingCheckbox_)
        return;
    autoSyncingCheckbox_->setChecked(BVPreferences::autoSyncing());
    autoSyncingCheckbox_->setEnabled(currentSyncingMode() == 2);
}

void BVMacPreferencesWindowController::updateCloudLoginFieldValue(const QString& login)
{
    if (cloudLoginField_)
        cloudLoginField_->setText(login.isNull() ? QString() : login);
}

// Opens without blocking, so the caller goes on at once. The sheet takes the place in
// confirmationSheet_ like the questions do: no question opens while it is up, and closing the
// window dismisses it.
void BVMacPreferencesWindowController::showInformationSheet(const QString& message,
                                                            const QString& text)
{
    auto* sheet = new QMessageBox(QMessageBox::Information, message, message, QMessageBox::Ok,
                                  window_);
    sheet->setObjectName(QStringLiteral("syncingInformationSheet"));
    sheet->setInformativeText(text);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QMessageBox::finished, this, [this] { confirmationSheet_ = nullptr; });
    confirmationSheet_ = sheet;
    sheet->open();
}

// Nothing is stored here. The pick becomes a question, and the index travels with the sheet to
// syncingModeConfirmationSheetDidEnd, which makes the change. With a sheet already open or a sync
// running, the pop-up goes back at once.
void BVMacPreferencesWindowController::syncingModePopUpMenuItemSelected(int index)
{
    if (confirmationSheet_) {
        resetSyncingModePopUp();
        return;
    }
    // Changing the mode forgets the paired devices under a run that uses them.
    if (syncInProgress()) {
        resetSyncingModePopUp();
        showInformationSheet(localize("SyncingModeChangeDuringSync"),
                             localize("SyncingModeChangeDuringSyncDescription"));
        return;
    }
    auto* sheet = new QMessageBox(QMessageBox::Warning, localize("SyncingModeChange"),
                                  localize("SyncingModeChange"), QMessageBox::NoButton, window_);
    sheet->setObjectName(QStringLiteral("syncingModeSheet"));
    sheet->setInformativeText(localize("SyncingModeChangeDescription"));
    QPushButton* cancel = sheet->addButton(localize("Cancel"), QMessageBox::RejectRole);
    QPushButton* ok = sheet->addButton(localize("OK"), QMessageBox::AcceptRole);
    // Cancel is both the default and the escape button, so neither Return nor Escape can change
    // the mode by accident.
    sheet->setDefaultButton(cancel);
    sheet->setEscapeButton(cancel);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet can be asked for its clicked button here because it is deleted later, from the
    // event loop. Whatever is not the OK button counts as 1, a cancel; that includes the reject()
    // sent when the preferences window closes.
    connect(sheet, &QMessageBox::finished, this, [this, sheet, ok, index] {
        confirmationSheet_ = nullptr;
        syncingModeConfirmationSheetDidEnd(sheet->clickedButton() == ok ? 0 : 1, index);
    });
    confirmationSheet_ = sheet;
    sheet->open();
}

// Carries out the change when returnCode is 0. The local service is started or stopped first, then
// the mode is stored, and only a mode that really differs forgets the paired devices. Example:
// from cloud (2) to item 0 the service is started, 1 is stored, automatic syncing goes off and a
// local list is loaded.
void BVMacPreferencesWindowController::syncingModeConfirmationSheetDidEnd(int returnCode,
                                                                          int index)
{
    if (returnCode != 0) {
        resetSyncingModePopUp();
        return;
    }
    // A run may have begun while the sheet was open.
    if (syncInProgress()) {
        resetSyncingModePopUp();
        // Posted to the event loop, so the new sheet opens after the finished handler of the old
        // one has returned and the old one is out of the way.
        QTimer::singleShot(0, this, [this] {
            showInformationSheet(localize("SyncingModeChangeDuringSync"),
                                 localize("SyncingModeChangeDuringSyncDescription"));
        });
        return;
    }
    const int32_t old = currentSyncingMode();
    int32_t mode = old;
    // Cloud and none both go without the local service. A hook takes precedence, then the
    // delegate, and without either all services are stopped.
    if (index == 1 || index == 2) {
        if (syncHooks_.stopAllServices)
            syncHooks_.stopAllServices();
        else if (delegate_)
            delegate_->stopBrivantaService();
        else
            EXRESTServiceManager::stopAllServices();
        mode = kModeOfItem[index];
    } else if (index == 0) {
        // Without a hook the service counts as running only when there is a delegate, it has a
        // service and that service is running. One that already runs is kept and not started
        // twice.
        const bool running = syncHooks_.isServiceRunning
            ? syncHooks_.isServiceRunning()
            : delegate_ && delegate_->brivantaService()
                && EXRESTServiceManager::serviceIsRunning(delegate_->brivantaService().get());
        bool started = running;
        if (!running) {
            if (syncHooks_.startService)
                started = syncHooks_.startService();
            else
                started = delegate_ && delegate_->startBrivantaService();
        }
        if (!started) {
            // Nothing would listen: the stored mode stays, and the person is told.
            resetSyncingModePopUp();
            QTimer::singleShot(0, this, [this] {
                showInformationSheet(localize("LocalSyncServiceFailed"),
                                     localize("LocalSyncServiceFailedDescription"));
            });
            return;
        }
        mode = 1;
    }
    // Written only after the service part has succeeded, and before the steps below, which read
    // the mode again through currentSyncingMode.
    BVPreferences::setSyncingMode(mode);
    // Confirming the mode already in use ends here, so the paired devices and the automatic
    // syncing choice are kept.
    if (mode == old)
        return;
    BVClientSyncManager::deleteSyncedDevicesAndResetMasterIds();
    EXPersistenceManager::cancelDeferredSynchronization();
    EXPersistenceManager::stopPeriodicAutoSyncing();
    // Switching to the cloud turns automatic syncing on, and the other two modes turn it off. It
    // must be stored before resetAutoSyncingCheckbox, which shows the stored value.
    BVPreferences::setAutoSyncing(mode == 2);
    if (cloudLoginLabel_)
        cloudLoginLabel_->setEnabled(mode == 2);
    resetAutoSyncingCheckbox();
    // The other mode's devices are not this mode's: none shows until the new list arrives.
    clientDevices_.reset();
    updateCloudLoginFieldValue(QString());
    if (syncedMobileDevicesTableView_)
        syncedMobileDevicesTableView_->reloadData();
    updateDeviceButtons();
    // Besides fetching the new list this raises the generation, so a load still running for the
    // old mode is dropped when it arrives.
    reloadClientDevices();
}

void BVMacPreferencesWindowController::autoSyncingCheckboxSelected()
{
    if (!autoSyncingCheckbox_)
        return;
    const bool on = autoSyncingCheckbox_->isChecked();
    // The box already agrees with the preference, so the scheduler is not disturbed.
    if (on == BVPreferences::autoSyncing())
        return;
    BVPreferences::setAutoSyncing(on);
    // A ticked box alone is not enough: the timed syncing starts only when the client manager also
    // finds it configured. The choice is stored first, and it stays stored even when the answer is
    // no.
    const bool configured = BVClientSyncManager::autoSyncingEnabledAndConfigured();
    EXPersistenceManager::setAutoSynchronizeRepository(configured);
    if (configured)
        EXPersistenceManager::startPeriodicAutoSyncing();
    else
        EXPersistenceManager::stopPeriodicAutoSyncing();
}

// The device list.

void BVMacPreferencesWindowController::reloadClientDevices()
{
    // The pool is made with the first load and used for nothing else, so the destructor waits for
    // device loads alone.
    if (!operationQueue_) {
        operationQueue_ = std::make_unique<QThreadPool>();
        // Loads may overlap (a slow cloud answer must not hold a later local one back).
        operationQueue_->setMaxThreadCount(4);
    }
    // Each request gets the next number. Example: a slow cloud load has number 1 and a later local
    // one number 2; when number 1 arrives last, loadGeneration_ is 2 and its devices are thrown
    // away.
    const uint64_t generation = ++loadGeneration_;
    // Taken here on the main thread and carried along with the result, so the list is marked with
    // the mode it was asked for and not with the mode at its arrival.
    const bool cloud = currentSyncingMode() == 2;
    operationQueue_->start([this, generation, cloud] {
        DeviceLoad load = loadClientDevices(cloud);
        // The destructor waits for the pool, so `this` outlives the worker; the queued call
        // is dropped if the controller goes first.
        QMetaObject::invokeMethod(
            this,
            [this, generation, cloud, load = std::move(load)]() mutable {
                clientDevicesDidLoad(generation, cloud, std::move(load.devices), load.login);
            },
            Qt::QueuedConnection);
    });
}

// Runs on the main thread through the queued call. The list is stored before the table reloads,
// because the table asks this object for its rows, and the buttons come last because they depend
// on the selection that is left.
void BVMacPreferencesWindowController::clientDevicesDidLoad(uint64_t generation, bool fromCloud,
                                                            std::vector<ClientDevice> devices,
                                                            const QString& login)
{
    // Counted before the generation test, so outdated loads are included.
    ++loadsEnded_;
    if (generation != loadGeneration_)
        return;
    clientDevices_ = std::move(devices);
    clientDevicesFromCloud_ = fromCloud;
    updateCloudLoginFieldValue(login);
    if (syncedMobileDevicesTableView_) {
        syncedMobileDevicesTableView_->reloadData();
        syncedMobileDevicesTableView_->setNeedsDisplay();
    }
    updateDeviceButtons();
    // Tells whoever watches the window (the test probe) that its list changed.
    if (window_)
        window_->setProperty("deviceListGeneration", qulonglong(generation));
}

// False before the first load and after a mode change has emptied the list. It is also false when
// the stored mode was changed elsewhere and the rows still come from the other side.
bool BVMacPreferencesWindowController::clientDevicesMatchMode() const
{
    return clientDevices_ && clientDevicesFromCloud_ == (currentSyncingMode() == 2);
}

// Returns the selected rows in ascending order, limited to those the present list has. With three
// devices only 0, 1 and 2 pass, so callers can use the results as indexes without another test.
std::vector<int64_t> BVMacPreferencesWindowController::selectedDeviceRows() const
{
    std::vector<int64_t> rows;
    if (!syncedMobileDevicesTableView_ || !clientDevices_)
        return rows;
    for (const BVIndexPath& path : syncedMobileDevicesTableView_->allIndexPathsForSelectedRows())
        if (path.section() == 0 && path.row() >= 0
            && size_t(path.row()) < clientDevices_->size())
            rows.push_back(path.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void BVMacPreferencesWindowController::updateDeviceButtons()
{
    // The two buttons are made together, so this one test covers both.
    if (!deleteDeviceButton_)
        return;
    const bool selected = !selectedDeviceRows().empty();
    deleteDeviceButton_->setEnabled(selected);
    // Only the cloud knows a primary device, so a selection in local mode enables deleting alone.
    setToPrimaryButton_->setEnabled(selected && currentSyncingMode() == 2);
}

// Gives the cell's second line: the label, then the date or the "NA" text for a device that has
// never synced. A primary cloud device gets a suffix in brackets; paired local devices have no
// such mark.
QString BVMacPreferencesWindowController::deviceDescription(const ClientDevice& device)
{
    QDateTime synced;
    bool primary = false;
    if (const auto* cloud = std::get_if<BVCloudDevice>(&device)) {
        synced = cloud->synced();
        primary = cloud->isPrimary();
    } else if (const auto& paired = std::get<std::shared_ptr<EXSyncedDevice>>(device)) {
        synced = paired->synced();
    }
    QString text = localize("LastSynced") + QStringLiteral(": ")
        + (synced.isValid() ? longDateShortTime(synced) : localize("NA"));
    if (primary)
        text += QStringLiteral(" (") + localize("PrimaryDevice") + QLatin1Char(')');
    return text;
}

BVMacTableViewCell* BVMacPreferencesWindowController::cellForRowAtIndexPath(
    BVMacTableView* table, const BVIndexPath& path, BVMacTableViewCell*)
{
    // Null for another table, before a list has arrived and for rows outside it.
    if (table != syncedMobileDevicesTableView_ || !clientDevices_ || path.row() < 0
        || size_t(path.row()) >= clientDevices_->size())
        return nullptr;
    const ClientDevice& device = (*clientDevices_)[size_t(path.row())];
    // The cell offered for reuse is ignored and a new one made each time, so no icon or text of
    // another device can remain in it.
    auto* cell = new BVMacSyncedDeviceCell(path);
    int32_t type = 0;
    QDateTime synced;
    bool primary = false;
    if (const auto* cloud = std::get_if<BVCloudDevice>(&device)) {
        type = cloud->type();
        synced = cloud->synced();
        primary = cloud->isPrimary();
    } else if (const auto& paired = std::get<std::shared_ptr<EXSyncedDevice>>(device)) {
        type = paired->type();
        synced = paired->synced();
    }
    // Types other than 1 to 3 get no device icon; the cell keeps its initial state.
    switch (type) {
    case 1:
        cell->setDeviceIcon(BVMacSyncedDeviceCell::deviceImageIPhone());
        break;
    case 2:
        cell->setDeviceIcon(BVMacSyncedDeviceCell::deviceImageIPad());
        break;
    case 3:
        cell->setDeviceIcon(BVMacSyncedDeviceCell::deviceImageMac());
        break;
    default:
        break;
    }
    cell->setTitle(deviceName(device));
    // The marker tells only whether the device has ever synced, not how long ago.
    cell->setMarkerIcon(synced.isValid() ? BVMacSyncedDeviceCell::markerImageGreen()
                                         : BVMacSyncedDeviceCell::markerImageYellow());
    cell->setDescription(deviceDescription(device));
    cell->setPrimaryIndicatorIcon(primary ? BVMacSyncedDeviceCell::indicatorPrimary()
                                          : platform::Image());
    return cell;
}

// One section for the device table, even while it is empty; any other table gets none.
int64_t BVMacPreferencesWindowController::numberOfSectionsInTableView(BVMacTableView* table)
{
    return table == syncedMobileDevicesTableView_ ? 1 : 0;
}

QString BVMacPreferencesWindowController::titleForHeaderInSection(BVMacTableView*, int64_t)
{
    return QString();
}

// Zero until a list has arrived, which is what empties the table after clientDevices_ is reset.
int64_t BVMacPreferencesWindowController::numberOfRowsInSection(BVMacTableView* table,
                                                                int64_t section)
{
    if (table != syncedMobileDevicesTableView_ || section != 0 || !clientDevices_)
        return 0;
    return int64_t(clientDevices_->size());
}

// Tells the table which of the delegate's calls are handled here, namely didSelectRowAtIndexPath.
uint32_t BVMacPreferencesWindowController::implementedDelegateOperations() const
{
    return DidSelectRow;
}

void BVMacPreferencesWindowController::didSelectRowAtIndexPath(BVMacTableView* table,
                                                               const BVIndexPath&)
{
    if (table == syncedMobileDevicesTableView_)
        updateDeviceButtons();
}

// Asks the service on the main thread, under a busy pointer, and then loads the list again
// whatever the outcome, so the primary mark shows what the service says and not what was asked
// for.
void BVMacPreferencesWindowController::setToPrimaryButtonPressed()
{
    const std::vector<int64_t> rows = selectedDeviceRows();
    // The match test also ensures that clientDevices_ holds a list, which the next step reads
    // without asking again.
    if (rows.size() != 1 || !clientDevicesMatchMode())
        return;
    const auto* device = std::get_if<BVCloudDevice>(&(*clientDevices_)[size_t(rows.front())]);
    if (!device)
        return;
    // A copy, so the device no longer depends on clientDevices_, which a finished load replaces as
    // a whole.
    const BVCloudDevice chosen = *device;
    const auto server = BVClientSyncManager::loadServerDevice();
    // Without an account there is nothing to ask the service with.
    if (server) {
        BusyCursor busy;
        const auto client = BVClientSyncManager::createCloudClientForServerDevice(server);
        if (!BVClientSyncManager::verifyTrustedToken(client.get(), server->trustedToken()))
            logDevice("ERROR: Could not verify token for setting cloud device '%1' to primary",
                      chosen.name());
        if (!BVClientSyncManager::setSyncedDeviceToPrimary(client.get(), chosen.masterId()))
            logDevice("ERROR: Could not set cloud device '%1' to primary", chosen.name());
    }
    reloadClientDevices();
}

// Only asks. The rows to delete are read when the sheet ends, not now.
void BVMacPreferencesWindowController::deleteDeviceButtonPressed()
{
    if (selectedDeviceRows().empty() || confirmationSheet_)
        return;
    auto* sheet = new QMessageBox(QMessageBox::Warning, localize("DeleteDeviceMessage"),
                                  localize("DeleteDeviceMessage"), QMessageBox::NoButton,
                                  window_);
    sheet->setObjectName(QStringLiteral("deleteDeviceSheet"));
    sheet->setInformativeText(localize("DeleteDeviceDescription"));
    QPushButton* cancel = sheet->addButton(localize("Cancel"), QMessageBox::RejectRole);
    QPushButton* remove = sheet->addButton(localize("DeleteDevice"), QMessageBox::DestructiveRole);
    // Deleting must be chosen on purpose: Return and Escape both lead to Cancel.
    sheet->setDefaultButton(cancel);
    sheet->setEscapeButton(cancel);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // For this sheet 0 means delete and 1 means keep. The checklist sheet counts the other way
    // round, so the two codes must not be mixed up.
    connect(sheet, &QMessageBox::finished, this, [this, sheet, remove] {
        confirmationSheet_ = nullptr;
        deleteDeviceConfirmationSheetDidEnd(sheet->clickedButton() == remove ? 0 : 1);
    });
    confirmationSheet_ = sheet;
    sheet->open();
}

// Deletes the selected devices after a 0. Cloud devices go through the service and paired ones
// straight from the local store. A failed cloud deletion is logged and the loop goes on with the
// next row; the reload at the end shows what is left.
void BVMacPreferencesWindowController::deleteDeviceConfirmationSheetDidEnd(int returnCode)
{
    if (returnCode != 0)
        return;
    // A list of the other mode (loaded before a mode change) is never acted on.
    if (!clientDevicesMatchMode()) {
        reloadClientDevices();
        return;
    }
    // A copy keeps the loop's references valid whatever happens to clientDevices_ meanwhile. The
    // optional certainly holds a list here, as the match test above requires one.
    const std::vector<ClientDevice> devices = *clientDevices_;
    std::shared_ptr<EXSyncedDevice> server;
    std::shared_ptr<BVCloudClient> client;
    std::optional<BusyCursor> busy;
    for (const int64_t row : selectedDeviceRows()) {
        const ClientDevice& device = devices[size_t(row)];
        if (const auto* cloud = std::get_if<BVCloudDevice>(&device)) {
            // The pointer, the account and the client are set up at the first cloud row and shared
            // by the rest, so a purely local deletion never touches them. The busy pointer goes
            // when the method returns.
            if (!busy) {
                busy.emplace();
                server = BVClientSyncManager::loadServerDevice();
                if (server)
                    client = BVClientSyncManager::createCloudClientForServerDevice(server);
            }
            // Without an account there is nothing to ask the service with.
            if (!server)
                continue;
            if (!BVClientSyncManager::verifyTrustedToken(client.get(), server->trustedToken()))
                logDevice("ERROR: Could not verify token for deleting cloud device '%1'",
                          cloud->name());
            if (!BVClientSyncManager::deleteSyncedDevice(client.get(), cloud->masterId()))
                logDevice("ERROR: Could not delete cloud device '%1'", cloud->name());
        } else if (const auto& paired = std::get<std::shared_ptr<EXSyncedDevice>>(device)) {
            // A paired device is removed by its own database id, whereas a cloud device is named
            // by its master id.
            BVServerSyncManager::deleteClientDeviceWithId(paired->oid());
        }
    }
    reloadClientDevices();
}

// Checklists.

QWidget* BVMacPreferencesWindowController::makeChecklistsPane()
{
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->addWidget(new QLabel(labelText("ManageChecklists"), pane));
    checklistsList_ = new QListWidget(pane);
    checklistsList_->setObjectName(QStringLiteral("checklistsList"));
    checklistsList_->setSelectionMode(QAbstractItemView::SingleSelection);
    checklistsList_->setIconSize(QSize(kIconPoints, kIconPoints));
    layout->addWidget(checklistsList_, 1);
    deleteChecklistButton_ = new QPushButton(localize("DeleteChecklist"), pane);
    deleteChecklistButton_->setObjectName(QStringLiteral("deleteChecklistButton"));
    deleteChecklistButton_->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(deleteChecklistButton_);
    layout->addLayout(buttons);
    // The button follows the selection. It must exist before reloadChecklists runs below, because
    // that method uses it after testing only for the list.
    connect(checklistsList_, &QListWidget::itemSelectionChanged, this, [this] {
        deleteChecklistButton_->setEnabled(!checklistsList_->selectedItems().isEmpty());
    });
    connect(deleteChecklistButton_, &QPushButton::clicked, this,
            &BVMacPreferencesWindowController::deleteChecklistButtonPressed);
    reloadChecklists();
    return pane;
}

// Returns the line under a checklist's name, made of the creation date and the number of tasks, or
// an empty string when the checklist no longer exists. A count of 1 has its own text; 0 and all
// others use the numbered one.
QString BVMacPreferencesWindowController::checklistDescription(int64_t checklistId)
{
    const auto checklist = BVObjectManager::projectWithId(checklistId);
    if (!checklist)
        return QString();
    const int64_t count = BVObjectManager::countTasksForChecklistId(checklistId);
    const QString tasks
        = count == 1 ? localize("OneTask") : localize("NumTasks").arg(count);
    // The three values go in with a single call, so a percent sign inside one of the texts is not
    // taken for a placeholder.
    return QStringLiteral("%1: %2 (%3)")
        .arg(localize("Created"), longDateShortTime(checklist->created()), tasks);
}

// Fills the list so that row i shows checklists_[i]; deleting relies on this. A checklist that
// cannot be loaded therefore still gets a row, with an empty title, instead of being skipped and
// shifting those after it.
void BVMacPreferencesWindowController::reloadChecklists()
{
    checklists_ = BVObjectManager::listAllChecklists();
    if (!checklistsList_)
        return;
    checklistsList_->clear();
    // Made at the first call and kept, since this method runs at every activation of the window.
    static const QIcon icon = iconNamed("icon-checklist");
    for (const int64_t id : checklists_) {
        const auto checklist = BVObjectManager::projectWithId(id);
        const QString title = checklist ? BVLocalizable::localizeName(checklist->name()) : QString();
        auto* item = new QListWidgetItem(icon, title + QLatin1Char('\n') + checklistDescription(id));
        item->setData(Qt::UserRole, qlonglong(id));
        checklistsList_->addItem(item);
    }
    // The fresh items start unselected, so this switches the button off after a refill.
    deleteChecklistButton_->setEnabled(!checklistsList_->selectedItems().isEmpty());
}

void BVMacPreferencesWindowController::deleteChecklistButtonPressed()
{
    if (!checklistsList_ || checklistsList_->selectedItems().isEmpty() || confirmationSheet_)
        return;
    auto* sheet = new QMessageBox(QMessageBox::Warning, localize("DeleteChecklistMessage"),
                                  localize("DeleteChecklistMessage"), QMessageBox::NoButton,
                                  window_);
    sheet->setObjectName(QStringLiteral("deleteChecklistSheet"));
    sheet->setInformativeText(localize("DeleteChecklistDescription"));
    QPushButton* remove = sheet->addButton(localize("DeleteChecklist"), QMessageBox::AcceptRole);
    sheet->addButton(localize("Cancel"), QMessageBox::RejectRole);
    sheet->setDefaultButton(remove);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Here 1 means delete and 0 means keep, the reverse of the device sheet. Closing by Escape or
    // by code counts as 0, since the clicked button is then not the delete button.
    connect(sheet, &QMessageBox::finished, this, [this, sheet, remove] {
        deleteChecklistConfirmationSheetDidEnd(sheet->clickedButton() == remove ? 1 : 0);
    });
    confirmationSheet_ = sheet;
    sheet->open();
}

// Deletes on 1, and reloads the list in either case. The reload has to wait until the loop is
// over, because it clears the list and would destroy the items being walked through.
void BVMacPreferencesWindowController::deleteChecklistConfirmationSheetDidEnd(int returnCode)
{
    if (returnCode == 1 && checklistsList_) {
        for (QListWidgetItem* item : checklistsList_->selectedItems()) {
            const int row = checklistsList_->row(item);
            // The row is used as an index into checklists_, so it is tested against that vector
            // and not only against the widget.
            if (row < 0 || size_t(row) >= checklists_.size())
                continue;
            const auto checklist = BVObjectManager::projectWithId(checklists_[size_t(row)]);
            if (!checklist)
                continue;
            // A checklist that is still there keeps its menu item, so it can still be pasted.
            if (BVObjectManager::deleteProject(*checklist) && delegate_)
                delegate_->cacheMenuItemForDeletedChecklist(*checklist);
        }
    }
    reloadChecklists();
}

// Sidebar.

QWidget* BVMacPreferencesWindowController::makeSidebarPane()
{
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->addWidget(new QLabel(labelText("ConfigureSidebar"), pane));
    sidebarScrollArea_ = new QScrollArea(pane);
    sidebarScrollArea_->setObjectName(QStringLiteral("sidebarScrollArea"));
    sidebarScrollArea_->setWidgetResizable(true);
    sidebarScrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    // One bold heading for each group, with a check box for each of its tools beneath it. Groups
    // and tools that the manager cannot give are passed over.
    for (int64_t g = 0; g < BVToolManager::countGroups(); ++g) {
        const auto group = BVToolManager::groupAtIndex(g);
        if (!group)
            continue;
        auto* header = new QLabel(group->label(), rows);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        rowsLayout->addWidget(header);
        for (int64_t t = 0; t < BVToolManager::countToolsInGroup(group->identifier()); ++t) {
            const auto tool = BVToolManager::toolInGroup(group->identifier(), t);
            if (!tool)
                continue;
            const QString identifier = tool->identifier();
            auto* box = new QCheckBox(tool->label(), rows);
            box->setObjectName(QStringLiteral("show ") + tool->label());
            // A click changes only the map; the sidebar itself changes when the window closes. The
            // signal toggled is also sent when code checks the box, which then just stores the
            // same value again.
            connect(box, &QCheckBox::toggled, this, [this, identifier](bool on) {
                sidebarChoices_.insert(identifier, on);
            });
            sidebarCheckBoxes_.insert(identifier, box);
            rowsLayout->addWidget(box);
        }
    }
    // Takes up the spare height, so the boxes stay together at the top in a tall window.
    rowsLayout->addStretch(1);
    sidebarScrollArea_->setWidget(rows);
    layout->addWidget(sidebarScrollArea_, 1);
    // Has to follow the loop, since it sets the boxes registered there.
    reloadSidebarChoices();
    return pane;
}

// Throws away choices not yet applied and takes each tool's present visibility instead, in the map
// and in the boxes.
void BVMacPreferencesWindowController::reloadSidebarChoices()
{
    sidebarChoices_.clear();
    for (int64_t g = 0; g < BVToolManager::countGroups(); ++g) {
        const auto group = BVToolManager::groupAtIndex(g);
        if (!group)
            continue;
        for (int64_t t = 0; t < BVToolManager::countToolsInGroup(group->identifier()); ++t)
            if (const auto tool = BVToolManager::toolInGroup(group->identifier(), t)) {
                // Stored directly because setChecked sends toggled only when the state changes; a
                // box that is already right would otherwise leave the cleared map without an
                // entry.
                sidebarChoices_.insert(tool->identifier(), tool->isVisible());
                if (QCheckBox* box = sidebarCheckBoxes_.value(tool->identifier()))
                    box->setChecked(tool->isVisible());
            }
    }
}

// Null for an unknown tool and before the sidebar pane has been built.
QCheckBox* BVMacPreferencesWindowController::sidebarCheckBox(const QString& toolIdentifier) const
{
    return sidebarCheckBoxes_.value(toolIdentifier);
}

// Records a choice as a click on the box would, to be applied when the window closes. The next
// reloadSidebarChoices replaces it.
void BVMacPreferencesWindowController::setSidebarChoice(const QString& toolIdentifier, bool shown)
{
    sidebarChoices_.insert(toolIdentifier, shown);
}

// Repository.

QWidget* BVMacPreferencesWindowController::makeRepositoryPane()
{
    auto* pane = new QWidget;
    auto* form = new QFormLayout(pane);
    repositoryLocationField_ = valueField();
    repositoryLocationField_->setObjectName(QStringLiteral("repositoryLocationField"));
    repositoryLocationField_->setWordWrap(true);
    // The path is read once, when the pane is built, while the counts below are read again at each
    // activation. Without a session factory the field stays empty.
    if (NXSessionFactory* factory = NXSessionFactory::instance())
        repositoryLocationField_->setText(factory->databasePath());
    projectsField_ = valueField();
    categoriesField_ = valueField();
    tasksField_ = valueField();
    form->addRow(labelText("RepositoryLocation"), repositoryLocationField_);
    form->addRow(labelText("Projects"), projectsField_);
    form->addRow(labelText("Categories"), categoriesField_);
    form->addRow(labelText("Tasks"), tasksField_);
    reloadRepositoryInfoValues();
    return pane;
}

// Counts directly in the database. The three fields are made together, so testing the first covers
// them all, and a call before the pane exists does nothing.
void BVMacPreferencesWindowController::reloadRepositoryInfoValues()
{
    if (!projectsField_)
        return;
    projectsField_->setText(QString::number(BVObjectManager::countAllProjects()));
    categoriesField_->setText(QString::number(BVObjectManager::countAllCategories()));
    // The text takes two numbers in this order: %1 is the count of all tasks and %2 that of the
    // open ones.
    tasksField_->setText(localize("TasksCountOpen")
                             .arg(BVObjectManager::countAllTasks())
                             .arg(BVObjectManager::countOpenTasks()));
}

// Window life.

void BVMacPreferencesWindowController::windowDidBecomeKey()
{
    // The syncing choices as stored now.
    resetSyncingModePopUp();
    resetAutoSyncingCheckbox();
    if (cloudLoginLabel_)
        cloudLoginLabel_->setEnabled(currentSyncingMode() == 2);
    // The reload started below may bring other devices in other rows, so a selection from before
    // must not carry over to them. The buttons are switched off along with it.
    if (syncedMobileDevicesTableView_)
        syncedMobileDevicesTableView_->clearSelection();
    if (deleteDeviceButton_)
        deleteDeviceButton_->setEnabled(false);
    if (setToPrimaryButton_)
        setToPrimaryButton_->setEnabled(false);
    reloadClientDevices();
    if (checklistsList_)
        checklistsList_->clearSelection();
    if (deleteChecklistButton_)
        deleteChecklistButton_->setEnabled(false);
    // The checklists and counts are read again because tasks may have been changed in other
    // windows while this one was in the background.
    reloadChecklists();
    reloadRepositoryInfoValues();
}

// Applies the sidebar choices: each tool gets its visibility, the whole map is saved, and the
// source list is filtered to the visible rows. The automatic syncing scheduler is resumed at the
// end.
void BVMacPreferencesWindowController::windowWillClose()
{
    // One closing can bring both a Close and a Hide event, so the flag lets only the first
    // through. It is lowered before anything else, so events caused by the steps below are ignored
    // too.
    if (!open_)
        return;
    open_ = false;
    // Ends an open question as a cancel, so nothing is changed or deleted without an answer.
    if (confirmationSheet_)
        confirmationSheet_->reject();
    QSet<BVIndexPath> visible;
    for (int64_t g = 0; g < BVToolManager::countGroups(); ++g) {
        const auto group = BVToolManager::groupAtIndex(g);
        if (!group)
            continue;
        for (int64_t t = 0; t < BVToolManager::countToolsInGroup(group->identifier()); ++t) {
            const auto tool = BVToolManager::toolInGroup(group->identifier(), t);
            if (!tool)
                continue;
            // A tool without an entry in the map keeps the visibility it has.
            tool->setVisible(sidebarChoices_.value(tool->identifier(), tool->isVisible()));
            // Read back from the tool and not from the choice, so the filter and the saved map
            // rest on the same state. The path is group, then tool: the third tool of the second
            // group is (1, 2).
            if (tool->isVisible())
                visible.insert(BVIndexPath(g, t));
        }
    }
    // Must follow the loop, as the map is made from the tools' present visibility.
    BVPreferences::updateShowToolsMap(BVToolManager::userDefaultsVisibleMap());
    if (delegate_ && delegate_->sourceList())
        delegate_->sourceList()->filterRowsWithIndexPaths(visible);
    EXPersistenceManager::resumeAutoSyncingScheduler();
}

// Installed on the application too, so it sees the events of other objects as well and has to sort
// out its own. Key presses on the focused control may become menu shortcuts; events of the window
// itself drive windowDidBecomeKey and windowWillClose.
bool BVMacPreferencesWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && window_) {
        QWidget* focus = window_->focusWidget() ? window_->focusWidget() : window_.data();
        // A key that a control does not accept is passed on to its parents, and each step comes
        // through here. Comparing with the focused widget tries the shortcut only at the first;
        // true then keeps the key from the control.
        if (watched == focus && performMenuShortcut(focus, *static_cast<QKeyEvent*>(event)))
            return true;
    }
    if (watched == window_) {
        if (event->type() == QEvent::WindowActivate)
            windowDidBecomeKey();
        // A window hidden by the program counts as closed; one minimised does not.
        else if (event->type() == QEvent::Close
                 || (event->type() == QEvent::Hide && !event->spontaneous()))
            windowWillClose();
    }
    return QObject::eventFilter(watched, event);
}

// Returns true when the main menu has carried out the key. Keys without the Command modifier are
// ordinary typing and are left alone.
bool BVMacPreferencesWindowController::performMenuShortcut(QWidget* focus, const QKeyEvent& key)
{
    const platform::Event event = platform::Window::keyEvent(key);
    if (!(event.modifierFlags() & platform::CommandKeyMask))
        return false;
    // A control that wants the key for itself (a text field's Ctrl+A, the shortcut recorder while
    // it records) keeps it, as it would from any shortcut.
    QKeyEvent override(QEvent::ShortcutOverride, key.key(), key.modifiers(), key.text());
    // Events start out accepted, so without this the control would seem to claim every key and no
    // menu shortcut would work in this window.
    override.ignore();
    QCoreApplication::sendEvent(focus, &override);
    // The order counts: the menu is asked only when the control has not claimed the key, since
    // asking it already performs the action.
    return !override.isAccepted() && platform::Window::performApplicationKeyEquivalent(event);
}
