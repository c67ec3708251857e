#include "app/BVMacPreferencesWindowController.h"

#include "app/BVBrivantaApplicationDelegate.h"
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
#include "storage/EXPersistenceManager.h"
#include "storage/NXSessionFactory.h"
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
#include <QKeySequence>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <unicode/datefmt.h>

#include <memory>

namespace {

QString localize(const char* key)
{
    return EXLocalizable::localize(QLatin1String(key));
}

QString labelText(const char* key)
{
    return localize(key) + QLatin1Char(':');
}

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

QIcon iconNamed(const char* name)
{
    QIcon icon;
    const platform::Image image = platform::Image::named(QLatin1String(name));
    for (const QImage& bitmap : image.representations())
        icon.addPixmap(QPixmap::fromImage(bitmap));
    return icon;
}

// Long date and short time in the user's locale.
QString longDateShortTime(const QDateTime& date)
{
    if (!date.isValid())
        return QString();
    const std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kLong, icu::DateFormat::kShort));
    if (!format)
        return date.toString(Qt::TextDate);
    icu::UnicodeString text;
    format->format(EXICU::toUDate(date), text);
    return EXICU::fromUnicodeString(text);
}

QLabel* valueField()
{
    auto* field = new QLabel;
    field->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return field;
}

} // namespace

BVMacPreferencesWindowController::BVMacPreferencesWindowController(
    BVBrivantaApplicationDelegate* delegate, QObject* parent)
    : QObject(parent), delegate_(delegate)
{
}

BVMacPreferencesWindowController::~BVMacPreferencesWindowController()
{
    delete window_;
}

QStringList BVMacPreferencesWindowController::toolbarItemIdentifiers()
{
    QStringList identifiers;
    for (const PaneItem& pane : kPanes)
        identifiers << QLatin1String(pane.identifier);
    return identifiers;
}

QWidget* BVMacPreferencesWindowController::window()
{
    if (!window_)
        windowDidLoad();
    return window_;
}

void BVMacPreferencesWindowController::showWindow()
{
    QWidget* shown = window();
    if (!open_) {
        open_ = true;
        // Each opening starts from what the sidebar shows now.
        reloadSidebarChoices();
    }
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void BVMacPreferencesWindowController::windowDidLoad()
{
    window_ = new QWidget(nullptr, Qt::Window);
    window_->setObjectName(QStringLiteral("preferencesWindow"));
    window_->setWindowTitle(localize("Preferences"));
    window_->installEventFilter(this);
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    toolbar_ = new QToolBar(window_);
    toolbar_->setObjectName(QStringLiteral("preferencesToolbar"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(32, 32));
    toolbar_->setMovable(false);
    layout->addWidget(toolbar_);
    stack_ = new QStackedWidget(window_);
    layout->addWidget(stack_, 1);

    auto* selectable = new QActionGroup(toolbar_);
    for (const PaneItem& pane : kPanes) {
        const QString identifier = QLatin1String(pane.identifier);
        QAction* action = toolbar_->addAction(iconNamed(pane.image), localize(pane.labelKey));
        action->setObjectName(identifier);
        action->setCheckable(true);
        selectable->addAction(action);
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
    for (const auto& [identifier, pane] : panes) {
        pane->setObjectName(identifier + QStringLiteral("Pane"));
        stack_->addWidget(pane);
        panes_.insert(identifier, pane);
    }
    // The syncing settings are not offered yet: its button stays, dimmed, where it belongs.
    toolbarActions_.value(QStringLiteral("Syncing"))->setEnabled(false);
    // Closed from the keyboard as other windows of the desktop are.
    auto* close = new QShortcut(QKeySequence::Close, window_);
    connect(close, &QShortcut::activated, window_, &QWidget::close);
    window_->resize(560, 440);
    toolbarItemSelected(QStringLiteral("General"));
}

QAction* BVMacPreferencesWindowController::toolbarAction(const QString& identifier) const
{
    return toolbarActions_.value(identifier);
}

void BVMacPreferencesWindowController::toolbarItemSelected(const QString& identifier)
{
    QWidget* pane = panes_.value(identifier);
    QAction* action = toolbarActions_.value(identifier);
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
    for (const char* key : {"DueTomorrow", "Due3Days", "Due5Days", "Due7Days"})
        showDuePopUp_->addItem(localize(key));
    const int64_t stored = BVPreferences::getShowDue();
    if (stored >= 0 && stored <= 3)
        showDuePopUp_->setCurrentIndex(int(stored));
    connect(showDuePopUp_, &QComboBox::activated, this,
            &BVMacPreferencesWindowController::showDuePopUpMenuItemSelected);
    form->addRow(labelText("ShowDue"), showDuePopUp_);

    quickEntryHotkeyRecorder_ = new platform::ShortcutField(pane);
    quickEntryHotkeyRecorder_->setObjectName(QStringLiteral("shortcutField"));
    quickEntryHotkeyRecorder_->setRecordingPrompt(localize("ShortcutFieldRecording"));
    quickEntryHotkeyRecorder_->setKeyCombo(uint16_t(BVPreferences::quickEntryKeyCode()),
                                           uint64_t(BVPreferences::quickEntryModifiers()));
    quickEntryHotkeyRecorder_->setRefusal(
        [this](uint16_t keyCode, uint64_t modifierFlags, const QKeySequence&) {
            return shortcutRecorderRefusal(keyCode, modifierFlags);
        });
    // While recording, the current combination reaches the field instead of the global grab.
    connect(quickEntryHotkeyRecorder_, &platform::ShortcutField::recordingStarted, this, [this] {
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

void BVMacPreferencesWindowController::showDuePopUpMenuItemSelected(int index)
{
    if (index < 0 || index > 3)
        return;
    BVPreferences::setShowDue(index);
    if (delegate_)
        delegate_->reloadActiveOverview();
}

void BVMacPreferencesWindowController::shortcutRecorderKeyComboDidChange(uint16_t keyCode,
                                                                         uint64_t modifierFlags)
{
    BVPreferences::setQuickEntryKeyCode(keyCode);
    BVPreferences::setQuickEntryModifiers(int64_t(modifierFlags));
    hotKeySuspended_ = false;
    if (hotKeyService_.unregisterHotKey)
        hotKeyService_.unregisterHotKey();
    if (hotKeyService_.setKeyCombo)
        hotKeyService_.setKeyCombo(uint16_t(BVPreferences::quickEntryKeyCode()),
                                   uint64_t(BVPreferences::quickEntryModifiers()));
    if (hotKeyService_.registerHotKey)
        hotKeyService_.registerHotKey();
}

QString BVMacPreferencesWindowController::shortcutRecorderRefusal(uint16_t keyCode,
                                                                  uint64_t modifierFlags) const
{
    if (!delegate_ || !delegate_->mainMenu())
        return QString();
    constexpr uint64_t relevant = platform::ShiftKeyMask | platform::ControlKeyMask
        | platform::OptionKeyMask | platform::CommandKeyMask;
    QList<std::shared_ptr<platform::Menu>> pending = {delegate_->mainMenu()};
    while (!pending.isEmpty()) {
        const auto menu = pending.takeFirst();
        for (const auto& item : menu->items()) {
            if (item->hasSubmenu()) {
                pending << item->submenu();
                continue;
            }
            const QString key = item->keyEquivalent();
            if (item->isSeparatorItem() || key.size() != 1)
                continue;
            // As the menu matches a key: an upper-case equivalent includes Shift.
            uint64_t wanted = item->keyEquivalentModifierMask() & relevant;
            if (key != key.toLower())
                wanted |= platform::ShiftKeyMask;
            const int qtKey = key.toUpper().at(0).unicode();
            if (platform::KeyMap::keyCode(qtKey) == keyCode && wanted == (modifierFlags & relevant))
                return localize("ShortcutTakenByMenu").arg(item->title());
        }
    }
    return QString();
}

// Syncing: its settings come with the synced devices list.

QWidget* BVMacPreferencesWindowController::makeSyncingPane()
{
    return new QWidget;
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
    checklistsList_->setIconSize(QSize(32, 32));
    layout->addWidget(checklistsList_, 1);
    deleteChecklistButton_ = new QPushButton(localize("DeleteChecklist"), pane);
    deleteChecklistButton_->setObjectName(QStringLiteral("deleteChecklistButton"));
    deleteChecklistButton_->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(deleteChecklistButton_);
    layout->addLayout(buttons);
    connect(checklistsList_, &QListWidget::itemSelectionChanged, this, [this] {
        deleteChecklistButton_->setEnabled(!checklistsList_->selectedItems().isEmpty());
    });
    connect(deleteChecklistButton_, &QPushButton::clicked, this,
            &BVMacPreferencesWindowController::deleteChecklistButtonPressed);
    reloadChecklists();
    return pane;
}

QString BVMacPreferencesWindowController::checklistDescription(int64_t checklistId)
{
    const auto checklist = BVObjectManager::projectWithId(checklistId);
    if (!checklist)
        return QString();
    const int64_t count = BVObjectManager::countTasksForChecklistId(checklistId);
    const QString tasks
        = count == 1 ? localize("OneTask") : localize("NumTasks").arg(count);
    return QStringLiteral("%1: %2 (%3)")
        .arg(localize("Created"), longDateShortTime(checklist->created()), tasks);
}

void BVMacPreferencesWindowController::reloadChecklists()
{
    checklists_ = BVObjectManager::listAllChecklists();
    if (!checklistsList_)
        return;
    checklistsList_->clear();
    static const QIcon icon = iconNamed("icon-checklist");
    for (const int64_t id : checklists_) {
        const auto checklist = BVObjectManager::projectWithId(id);
        const QString title = checklist ? BVLocalizable::localizeName(checklist->name()) : QString();
        auto* item = new QListWidgetItem(icon, title + QLatin1Char('\n') + checklistDescription(id));
        item->setData(Qt::UserRole, qlonglong(id));
        checklistsList_->addItem(item);
    }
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
    connect(sheet, &QMessageBox::finished, this, [this, sheet, remove] {
        deleteChecklistConfirmationSheetDidEnd(sheet->clickedButton() == remove ? 1 : 0);
    });
    confirmationSheet_ = sheet;
    sheet->open();
}

void BVMacPreferencesWindowController::deleteChecklistConfirmationSheetDidEnd(int returnCode)
{
    if (returnCode == 1 && checklistsList_) {
        for (QListWidgetItem* item : checklistsList_->selectedItems()) {
            const int row = checklistsList_->row(item);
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
            connect(box, &QCheckBox::toggled, this, [this, identifier](bool on) {
                sidebarChoices_.insert(identifier, on);
            });
            sidebarCheckBoxes_.insert(identifier, box);
            rowsLayout->addWidget(box);
        }
    }
    rowsLayout->addStretch(1);
    sidebarScrollArea_->setWidget(rows);
    layout->addWidget(sidebarScrollArea_, 1);
    reloadSidebarChoices();
    return pane;
}

void BVMacPreferencesWindowController::reloadSidebarChoices()
{
    sidebarChoices_.clear();
    for (int64_t g = 0; g < BVToolManager::countGroups(); ++g) {
        const auto group = BVToolManager::groupAtIndex(g);
        if (!group)
            continue;
        for (int64_t t = 0; t < BVToolManager::countToolsInGroup(group->identifier()); ++t)
            if (const auto tool = BVToolManager::toolInGroup(group->identifier(), t)) {
                sidebarChoices_.insert(tool->identifier(), tool->isVisible());
                if (QCheckBox* box = sidebarCheckBoxes_.value(tool->identifier()))
                    box->setChecked(tool->isVisible());
            }
    }
}

QCheckBox* BVMacPreferencesWindowController::sidebarCheckBox(const QString& toolIdentifier) const
{
    return sidebarCheckBoxes_.value(toolIdentifier);
}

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

void BVMacPreferencesWindowController::reloadRepositoryInfoValues()
{
    if (!projectsField_)
        return;
    projectsField_->setText(QString::number(BVObjectManager::countAllProjects()));
    categoriesField_->setText(QString::number(BVObjectManager::countAllCategories()));
    tasksField_->setText(localize("TasksCountOpen")
                             .arg(BVObjectManager::countAllTasks())
                             .arg(BVObjectManager::countOpenTasks()));
}

// Window life.

void BVMacPreferencesWindowController::windowDidBecomeKey()
{
    if (checklistsList_)
        checklistsList_->clearSelection();
    if (deleteChecklistButton_)
        deleteChecklistButton_->setEnabled(false);
    reloadChecklists();
    reloadRepositoryInfoValues();
}

void BVMacPreferencesWindowController::windowWillClose()
{
    if (!open_)
        return;
    open_ = false;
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
            tool->setVisible(sidebarChoices_.value(tool->identifier(), tool->isVisible()));
            if (tool->isVisible())
                visible.insert(BVIndexPath(g, t));
        }
    }
    BVPreferences::updateShowToolsMap(BVToolManager::userDefaultsVisibleMap());
    if (delegate_ && delegate_->sourceList())
        delegate_->sourceList()->filterRowsWithIndexPaths(visible);
    EXPersistenceManager::resumeAutoSyncingScheduler();
}

bool BVMacPreferencesWindowController::eventFilter(QObject* watched, QEvent* event)
{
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
