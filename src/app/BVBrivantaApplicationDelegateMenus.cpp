// The main menu: its items (titles are "${key}" localised at start-up), the checklist submenu,
// enabling and the command handlers.
#include "app/BVBrivantaApplicationDelegate.h"

#include "app/BVMainWindow.h"
#include "model/BVMigrationBackupManager.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "overview/BVAction.h"
#include "overview/BVBaseTasksOverviewController.h"
#include "overview/BVBrivantaTools.h"
#include "overview/BVOverview.h"
#include "overview/BVTasksOverviewModel.h"
#include "overview/BVTool.h"
#include "overview/BVToolManager.h"
#include "platform/Alert.h"
#include "platform/KeyMap.h"
#include "platform/TextEditing.h"
#include "core/Log.h"
#include "detail/BVMacImageChoiceView.h"
#include "screens/BVMacGeneralTaskOverviewCell.h"
#include "screens/BVMacOverview.h"
#include "screens/BVMacTabularOverview.h"
#include "toolkit/BVMacTableView.h"
#include "toolkit/BVMacTextChoiceField.h"
#include "storage/EXPersistenceManager.h"
#include "values/BVLocalizable.h"
#include "values/EXLocalizable.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>

namespace {

using platform::Menu;
using platform::MenuItem;
using Handler = void (BVBrivantaApplicationDelegate::*)(QObject*);

// One row of the menu tables. The pointers refer to string literals, so rows own nothing and can
// be copied freely. The name must not be null, because buildMainMenu reads its first character.
struct ItemSpec {
    const char* name; // outlet or command name; empty for a separator
    const char* key; // localisation key of the title
    // Null leaves the item without an action of its own.
    Handler handler;
    const char* keyEquivalent;
    // Zero means that buildMainMenu does not set a modifier mask at all.
    uint64_t modifiers;
};

constexpr uint64_t kCommand = platform::CommandKeyMask;
constexpr uint64_t kCommandShift = platform::CommandKeyMask | platform::ShiftKeyMask;

// Takes the bare name of a delegate method and adds the class qualifier. The method must have the
// Handler signature, void with one QObject*, or the table does not compile.
#define BV_ITEM(name, key, handler, equivalent, modifiers)                                         \
    ItemSpec                                                                                       \
    {                                                                                              \
        name, key, &BVBrivantaApplicationDelegate::handler, equivalent, modifiers                  \
    }
// An item that does nothing itself; it is used for the holder of the checklist submenu, which is
// filled later.
#define BV_PLAIN(name, key)                                                                        \
    ItemSpec                                                                                       \
    {                                                                                              \
        name, key, nullptr, "", 0                                                                  \
    }
// The empty name is what buildMainMenu tests to tell a separator from a real item.
#define BV_SEPARATOR                                                                               \
    ItemSpec                                                                                       \
    {                                                                                              \
        "", "", nullptr, "", 0                                                                     \
    }

// The Edit menu's text commands act on the text editor that has the keyboard.
std::optional<platform::TextEditCommand> textEditCommandOf(const QString& itemName)
{
    using platform::TextEditCommand;
    // These names must match the Edit menu's rows in buildMainMenu. A renamed row would no longer
    // be recognised here, so it would be enabled by default and its handler would do nothing.
    static const std::pair<const char*, TextEditCommand> commands[] = {
        {"undoMenuItem", TextEditCommand::Undo},   {"redoMenuItem", TextEditCommand::Redo},
        {"cutMenuItem", TextEditCommand::Cut},     {"copyMenuItem", TextEditCommand::Copy},
        {"pasteMenuItem", TextEditCommand::Paste}, {"selectAllMenuItem", TextEditCommand::SelectAll},
    };
    for (const auto& [name, command] : commands)
        if (itemName == QLatin1String(name))
            return command;
    // No value tells validateMenuItem to go on with its other rules and menuItemTextEditSelected
    // to do nothing.
    return std::nullopt;
}

// One top-level menu: the name goes on the item that holds the menu, and the key becomes the
// title.
struct MenuSpec {
    const char* name;
    const char* key;
    // An initializer_list only refers to its elements. They live as long as the local array in
    // buildMainMenu, so a MenuSpec must not be kept or returned beyond that function.
    std::initializer_list<ItemSpec> items;
};

} // namespace

// Turns the table into Menu and MenuItem objects with unlocalised titles and records each named
// item for menuItem. It must run before localizeMainMenu and before the checklist methods, which
// look up their holder by name. Undo and Redo share the same modifier and differ only in "z" and
// "Z", so the letter's case matters in this table.
void BVBrivantaApplicationDelegate::buildMainMenu()
{
    // Linux habits: Quit ends File, Preferences ends Edit; the task commands and the
    // repository's upkeep have menus of their own.
    const MenuSpec menus[] = {
        {"fileMenu",
         "MenuFile",
         {BV_ITEM("newTaskMenuItem", "MenuNewTask", menuItemNewTaskSelected, "n", kCommand),
          BV_ITEM("quickEntryMenuItem", "MenuQuickEntry", menuItemQuickEntrySelected, "e",
                  kCommandShift),
          BV_ITEM("newProjectMenuItem", "MenuNewProject", menuItemNewProjectSelected, "n",
                  kCommandShift),
          BV_ITEM("newCategoryMenuItem", "MenuNewCategory", menuItemNewCategorySelected, "", 0),
          BV_SEPARATOR,
          BV_ITEM("saveAsChecklistMenuItem", "MenuSaveAsChecklist", menuItemSaveAsChecklistSelected,
                  "", 0),
          BV_PLAIN("pasteFromChecklistMenuItem", "MenuPasteFromChecklist"), BV_SEPARATOR,
          BV_ITEM("sendViaEmailMenuItem", "MenuSendViaEmail", menuItemSendViaEmailSelected, "", 0),
          BV_ITEM("printMenuItem", "MenuPrint", menuItemPrintSelected, "p", kCommand), BV_SEPARATOR,
          BV_ITEM("quitMenuItem", "MenuQuit", menuItemQuitSelected, "q", kCommand)}},
        {"editMenu",
         "MenuEdit",
         {BV_ITEM("undoMenuItem", "MenuUndo", menuItemTextEditSelected, "z", kCommand),
          BV_ITEM("redoMenuItem", "MenuRedo", menuItemTextEditSelected, "Z", kCommand),
          BV_SEPARATOR, BV_ITEM("cutMenuItem", "MenuCut", menuItemTextEditSelected, "x", kCommand),
          BV_ITEM("copyMenuItem", "MenuCopy", menuItemTextEditSelected, "c", kCommand),
          BV_ITEM("pasteMenuItem", "MenuPaste", menuItemTextEditSelected, "v", kCommand),
          BV_ITEM("selectAllMenuItem", "MenuSelectAll", menuItemTextEditSelected, "a", kCommand),
          BV_SEPARATOR,
          BV_ITEM("goToInsertRowMenuItem", "MenuGoToInsertRow", menuItemGoToInsertRowSelected, "",
                  0),
          BV_SEPARATOR, BV_ITEM("findMenuItem", "MenuFind", menuItemFindSelected, "f", kCommand),
          BV_ITEM("findInAllTasksMenuItem", "MenuFindInAllTasks", menuItemFindInAllTasksSelected,
                  "f", kCommandShift),
          BV_SEPARATOR,
          BV_ITEM("showInformationMenuItem", "MenuShowInformation", menuItemShowInformationSelected,
                  "i", kCommand),
          BV_ITEM("convertToProjectMenuItem", "MenuConvertToProject",
                  menuItemConvertToProjectSelected, "", 0),
          BV_SEPARATOR,
          BV_ITEM("preferencesMenuItem", "MenuPreferences", menuItemPreferencesSelected, ",",
                  kCommand)}},
        {"viewMenu",
         "MenuView",
         {BV_ITEM("inboxMenuItem", "MenuInbox", menuItemInboxSelected, "1", kCommand),
          BV_ITEM("todayMenuItem", "MenuToday", menuItemTodaySelected, "2", kCommand),
          BV_ITEM("scratchboardMenuItem", "MenuScratchboard", menuItemScratchboardSelected, "3",
                  kCommand),
          BV_ITEM("projectsMenuItem", "MenuProjects", menuItemProjectsSelected, "4", kCommand),
          BV_ITEM("categoriesMenuItem", "MenuCategories", menuItemCategoriesSelected, "5",
                  kCommand),
          BV_SEPARATOR,
          BV_ITEM("alwaysShowNotesMenuItem", "MenuAlwaysShowNotes", menuItemAlwaysShowNotesSelected,
                  "", 0)}},
        {"taskMenu",
         "MenuTask",
         {BV_ITEM("markAsFlaggedMenuItem", "MenuMarkAsFlagged", menuItemMarkAsFlagged, "", 0),
          BV_ITEM("markAsUnflaggedMenuItem", "MenuMarkAsUnflagged", menuItemMarkAsUnflagged, "", 0),
          BV_ITEM("increasePriorityMenuItem", "MenuIncreasePriority", menuItemIncreasePriority, "",
                  0),
          BV_ITEM("decreasePriorityMenuItem", "MenuDecreasePriority", menuItemDecreasePriority, "",
                  0),
          BV_SEPARATOR,
          BV_ITEM("showProjectChooserMenuItem", "MenuShowProjectChooser", menuItemShowProjectChooser,
                  "", 0),
          BV_ITEM("showCategoryChooserMenuItem", "MenuShowCategoryChooser",
                  menuItemShowCategoryChooser, "", 0),
          BV_SEPARATOR,
          BV_ITEM("deleteAllCompletedMenuItem", "MenuDeleteAllCompleted",
                  menuItemDeleteAllCompleted, "", 0),
          BV_ITEM("deleteAllCancelledMenuItem", "MenuDeleteAllCancelled",
                  menuItemDeleteAllCancelled, "", 0),
          BV_ITEM("emptyTrashMenuItem", "MenuEmptyTrash", menuItemEmptyTrash, "", 0)}},
        {"repositoryMenu",
         "MenuRepository",
         {BV_ITEM("migrateRepositoryMenuItem", "MenuMigrateRepository",
                  menuItemMigrateRepositorySelected, "", 0),
          BV_SEPARATOR,
          BV_ITEM("clearRepositoryMenuItem", "MenuClearRepository", menuClearRepositorySelected, "",
                  0),
          BV_ITEM("resetSyncingMenuItem", "MenuResetSyncing", menuResetSyncingSelected, "", 0)}},
    };
    // This title stays as it is: localizeMenu changes the titles of items, not of the menu it is
    // given.
    mainMenu_ = std::make_shared<Menu>(QStringLiteral("MainMenu"));
    for (const MenuSpec& spec : menus) {
        auto menu
            = std::make_shared<Menu>(EXLocalizable::localizableNameForKey(QLatin1String(spec.key)));
        for (const ItemSpec& itemSpec : spec.items) {
            // Separators are added and skipped here, so they get no target and no entry in
            // menuItems_.
            if (!*itemSpec.name) {
                menu->addItem(MenuItem::separatorItem());
                continue;
            }
            auto item = std::make_shared<MenuItem>(
                EXLocalizable::localizableNameForKey(QLatin1String(itemSpec.key)));
            // The object name is the item's identity from here on: validateMenuItem chooses its
            // rule by it and menuItemTextEditSelected its command. The title cannot serve, since
            // it changes with the language.
            item->setObjectName(QLatin1String(itemSpec.name));
            item->setTarget(this);
            if (itemSpec.handler)
                item->setAction(platform::action(itemSpec.handler));
            item->setKeyEquivalent(QLatin1String(itemSpec.keyEquivalent));
            // Rows with zero modifiers also have an empty key equivalent, as with
            // newCategoryMenuItem, so the mask left untouched has no key to apply to.
            if (itemSpec.modifiers)
                item->setKeyEquivalentModifierMask(itemSpec.modifiers);
            menu->addItem(item);
            // The menu and the lookup share the same item. Names must be unique across all menus:
            // a second insert under a name replaces the first, and menuItem would no longer find
            // the earlier item.
            menuItems_.insert(QLatin1String(itemSpec.name), item);
        }
        // The holder takes over the menu's still unlocalised title, which localizeMenu later
        // translates on the holder. Holders are not put in menuItems_, so menuItem("fileMenu")
        // finds nothing.
        auto holder = std::make_shared<MenuItem>(menu->title());
        holder->setObjectName(QLatin1String(spec.name));
        holder->setSubmenu(menu);
        mainMenu_->addItem(holder);
        if (QLatin1String(spec.name) == QLatin1String("viewMenu"))
            viewMenu_ = menu;
    }
    // The window's menu bar is made from these menus once their titles are localised
    // (awakeFromNib): laid out here with the keys, it measured every title twice.
    // A panel beside the main window (the detail panel, preferences) reaches the same menus, as
    // the main window would: Quit, Find or a tool's shortcut still work from there.
    platform::Window::setApplicationKeyEquivalentHandler(
        [window = QPointer<BVMainWindow>(window_)](const platform::Event& event) {
            // The QPointer becomes null when the window is destroyed, so a handler that outlives
            // it returns false. The pointer is copied when the handler is made, so window_ must
            // already be set when this method runs.
            return window && window->performKeyEquivalent(event);
        });
}

std::shared_ptr<platform::MenuItem>
BVBrivantaApplicationDelegate::menuItem(const QString& name) const
{
    // An unknown name gives a null pointer. The checklist methods use the result without testing
    // it, which relies on buildMainMenu having run.
    return menuItems_.value(name);
}

void BVBrivantaApplicationDelegate::localizeMainMenu()
{
    localizeMenu(*mainMenu_);
}

// Walks the items and then their submenus recursively, changing titles in place. The items, and so
// the pointers in menuItems_, stay the same.
void BVBrivantaApplicationDelegate::localizeMenu(platform::Menu& menu)
{
    const auto localized = [](const QString& title) {
        const QString key = BVLocalizable::keyFromLocalizableName(title);
        // A title that is not in the key form is kept. For example, "${MenuQuit}" gives the key
        // MenuQuit and is replaced by its translation, while an already translated title passes
        // through unchanged, so a second pass does no harm.
        return key.isNull() ? title : EXLocalizable::localize(key);
    };
    // The menu's own title is carried by the item that holds it.
    for (const auto& item : menu.items()) {
        if (item->isSeparatorItem())
            continue;
        item->setTitle(localized(item->title()));
        if (item->hasSubmenu())
            localizeMenu(*item->submenu());
    }
}

// Checklists.

std::shared_ptr<platform::MenuItem>
BVBrivantaApplicationDelegate::makeChecklistMenuItem(const BVProject& checklist)
{
    // Checklist titles are localised at once, so these items do not depend on a later
    // localizeMainMenu.
    auto item = std::make_shared<MenuItem>(BVLocalizable::localizeName(checklist.name()));
    item->setTarget(this);
    item->setAction(
        platform::action(&BVBrivantaApplicationDelegate::submenuItemOfPasteFromChecklistSelected));
    // The tag carries the project's id to submenuItemOfPasteFromChecklistSelected, which loads the
    // project again from it. No object name is set, so validateMenuItem matches none of its rules
    // for such an item and returns true.
    item->setTag(checklist.oid());
    return item;
}

namespace {

// Gives the holder's submenu, making an empty one first if there is none, so a checklist can be
// added or removed before the full list was ever built.
std::shared_ptr<Menu> checklistSubmenu(const std::shared_ptr<MenuItem>& holder)
{
    if (!holder->hasSubmenu())
        holder->setSubmenu(std::make_shared<Menu>(QString()));
    return holder->submenu();
}

} // namespace

// Rebuilds the submenu from the stored checklists. checklistMenuItems_ and the submenu must hold
// the same items: the map finds an item by id, and its emptiness also decides whether the holder
// is enabled.
void BVBrivantaApplicationDelegate::updateMenuItemsForAllChecklists()
{
    checklistMenuItems_.clear();
    const auto holder = menuItem(QStringLiteral("pasteFromChecklistMenuItem"));
    // A fresh submenu drops all old items at once. Clearing the map alone would leave them on show
    // with nothing to find them by.
    holder->setSubmenu(std::make_shared<Menu>(QString()));
    const auto submenu = checklistSubmenu(holder);
    for (const int64_t id : BVObjectManager::listAllChecklists()) {
        const auto project = BVObjectManager::projectWithId(id);
        // An id whose project cannot be loaded gets no item, rather than one without a name.
        if (!project)
            continue;
        auto item = makeChecklistMenuItem(*project);
        checklistMenuItems_.insert(id, item);
        // Items follow the order of listAllChecklists; a checklist inserted later is added at the
        // end.
        submenu->addItem(item);
    }
}

void BVBrivantaApplicationDelegate::cacheMenuItemForInsertedChecklist(const BVProject& checklist)
{
    // Status 9 marks a checklist; other projects get no item here.
    if (checklist.status() != 9)
        return;
    // An insert reported twice for one id becomes an update, so the submenu never gets a second
    // item for it. The two methods call each other, but not in a circle: this one hands over only
    // when an item exists, the other only when none does.
    if (checklistMenuItems_.contains(checklist.oid())) {
        cacheMenuItemForUpdatedChecklist(checklist);
        return;
    }
    auto item = makeChecklistMenuItem(checklist);
    checklistMenuItems_.insert(checklist.oid(), item);
    checklistSubmenu(menuItem(QStringLiteral("pasteFromChecklistMenuItem")))->addItem(item);
}

void BVBrivantaApplicationDelegate::cacheMenuItemForUpdatedChecklist(const BVProject& checklist)
{
    // A checklist saved with another status is an ordinary project now: its item goes.
    if (checklist.status() != 9) {
        cacheMenuItemForDeletedChecklist(checklist);
        return;
    }
    const auto item = checklistMenuItems_.value(checklist.oid());
    // A project that has just become a checklist arrives as an update without an item, so it is
    // inserted instead.
    if (!item) {
        cacheMenuItemForInsertedChecklist(checklist);
        return;
    }
    const QString title = BVLocalizable::localizeName(checklist.name());
    // The existing item is renamed in place and keeps its position. An unchanged title is not set
    // again.
    if (item->title() != title)
        item->setTitle(title);
}

void BVBrivantaApplicationDelegate::cacheMenuItemForDeletedChecklist(const BVProject& checklist)
{
    // Only checklists have items; whatever its status now, one stored under the id goes.
    const auto item = checklistMenuItems_.take(checklist.oid());
    // take has already removed the entry from the map and gives null if there was none, so
    // deleting twice, or deleting an ordinary project, changes nothing. The local pointer keeps
    // the item alive while the submenu lets go of it.
    if (item)
        checklistSubmenu(menuItem(QStringLiteral("pasteFromChecklistMenuItem")))
            ->removeItem(item.get());
}

// Enabling.

bool BVBrivantaApplicationDelegate::validateMenuItem(platform::MenuItem* item)
{
    // The item must not be null. Its object name selects the first rule that matches, and the
    // method returns there, so the order counts: rules that need no task list come before the
    // controller is fetched.
    const QString name = item->objectName();
    // Without the syncInProgress hook, no run is taken to be under way.
    const auto syncInProgress = [this] { return seams_.syncInProgress && seams_.syncInProgress(); };
    // Without a preferences window to open, the item is dimmed rather than doing nothing.
    if (name == QLatin1String("preferencesMenuItem"))
        return seams_.showPreferences && !syncInProgress();
    // Text commands depend only on the focused editor, so they work even when the active tool has
    // no task list.
    if (const auto command = textEditCommandOf(name))
        return platform::canPerformTextEditCommand(*command, platform::focusedTextEditor());
    // Both commands are held back while a sync runs. Migrating the repository is not in this rule
    // and stays enabled.
    if (name == QLatin1String("clearRepositoryMenuItem")
        || name == QLatin1String("resetSyncingMenuItem"))
        return !syncInProgress();
    // An identifier with no registered action leaves its item disabled. The identifiers are the
    // ones the command handlers pass to invokeGlobalAction, so a change must be made in both
    // places.
    const auto globalActionEnables = [item](const char* identifier) {
        const auto action = BVToolManager::globalActionWithIdentifier(QLatin1String(identifier));
        return action && action->validateMenuItem(item);
    };
    // The commands of the toolbar's actions are enabled where their actions can act.
    static const std::pair<const char*, const char*> byAction[] = {
        {"convertToProjectMenuItem", "Convert"}, {"showInformationMenuItem", "Info"},
        {"quickEntryMenuItem", "QuickEntry"},    {"newProjectMenuItem", "NewProject"},
        {"newCategoryMenuItem", "NewCategory"},  {"sendViaEmailMenuItem", "EmailTask"},
    };
    for (const auto& [itemName, identifier] : byAction)
        if (name == QLatin1String(itemName))
            return globalActionEnables(identifier);
    // Null when there is no active task-list controller; the rules below must allow for that.
    BVBaseTasksOverviewController* controller = activeTasksController();
    // Both items start the same command, so they share one rule.
    if (name == QLatin1String("newTaskMenuItem") || name == QLatin1String("goToInsertRowMenuItem"))
        return controller && controller->editable();
    // With no checklists the submenu would be empty, so its holder is dimmed even on an editable
    // list.
    if (name == QLatin1String("pasteFromChecklistMenuItem"))
        return controller && controller->editable() && !checklistMenuItems_.isEmpty();
    BVOverview* overview = controller ? controller->overview() : nullptr;
    const std::optional<BVIndexPath> selected
        = overview ? overview->selectedOverviewRow() : std::nullopt;
    // The placeholder row for a new task can be selected but is not a task, so it does not count.
    // A selected row implies an overview and therefore a controller, which is why controller is
    // used here without its own test.
    const bool selectedTask = selected && controller->tasksModel()
        && !controller->tasksModel()->taskAtIndexPathIsPlaceholder(*selected);
    // These commands change or open something on an existing task, so each needs a real one
    // selected.
    static const QStringList needSelectedTask = {
        QStringLiteral("markAsFlaggedMenuItem"),      QStringLiteral("markAsUnflaggedMenuItem"),
        QStringLiteral("increasePriorityMenuItem"),   QStringLiteral("decreasePriorityMenuItem"),
        QStringLiteral("showProjectChooserMenuItem"), QStringLiteral("showCategoryChooserMenuItem"),
    };
    if (needSelectedTask.contains(name))
        return controller && selectedTask;
    if (name == QLatin1String("saveAsChecklistMenuItem")) {
        if (!controller)
            return false;
        // In the projects and categories tools a selected navigation row is enough, with no task
        // selected. In other tools a real task must be selected.
        const QString active = BVToolManager::activeToolIdentifier();
        const bool byList = active == BVBrivantaTools::projectsIdentifier()
            || active == BVBrivantaTools::categoriesIdentifier();
        return (byList && overview->selectedNavigationRow()) || selectedTask;
    }
    // Items without a rule are enabled, among them Quit, Print, the View menu and the delete
    // commands. A new item that must sometimes be dimmed needs a rule above.
    return true;
}

// Commands.

namespace {

using Tasks = BVBaseTasksOverviewController;

// Runs the command on the active tool's task-list controller; nothing without one.
void onTasks(Tasks* controller, void (Tasks::*command)())
{
    if (controller)
        (controller->*command)();
}

// The action is looked up at each call, and an identifier without an action does nothing.
void invokeGlobalAction(const char* identifier, QObject* sender)
{
    if (const auto action = BVToolManager::globalActionWithIdentifier(QLatin1String(identifier)))
        action->actionInvoked(sender);
}

} // namespace

void BVBrivantaApplicationDelegate::menuItemQuitSelected(QObject*)
{
    terminate(0);
}

void BVBrivantaApplicationDelegate::menuItemTextEditSelected(QObject* sender)
{
    // One handler serves all six text items and tells them apart by the sender's object name. A
    // null sender gives an empty name, which matches no command.
    if (const auto command = textEditCommandOf(sender ? sender->objectName() : QString()))
        platform::performTextEditCommand(*command, platform::focusedTextEditor());
}

void BVBrivantaApplicationDelegate::menuItemPreferencesSelected(QObject*)
{
    // Tested before the pause: without a window to open, nothing would close and resume the
    // scheduler, so automatic syncing would stay paused.
    if (!seams_.showPreferences)
        return;
    // The window resumes the scheduler when it closes.
    EXPersistenceManager::pauseAutoSyncingScheduler();
    // Opened after the pause, so that the resume at its closing cannot come first and be undone.
    seams_.showPreferences();
}

void BVBrivantaApplicationDelegate::menuItemQuickEntrySelected(QObject*)
{
    platform::log(QStringLiteral("QUICK-ENTRY"));
    // The action receives the delegate as its sender, not the menu item; the other toolbar
    // commands below do the same.
    invokeGlobalAction("QuickEntry", this);
}

void BVBrivantaApplicationDelegate::menuItemNewProjectSelected(QObject*)
{
    platform::log(QStringLiteral("NEW-PROJECT"));
    invokeGlobalAction("NewProject", this);
}

void BVBrivantaApplicationDelegate::menuItemNewCategorySelected(QObject*)
{
    platform::log(QStringLiteral("NEW-CATEGORY"));
    invokeGlobalAction("NewCategory", this);
}

void BVBrivantaApplicationDelegate::menuItemSendViaEmailSelected(QObject*)
{
    platform::log(QStringLiteral("EMAIL-TASK"));
    invokeGlobalAction("EmailTask", this);
}

void BVBrivantaApplicationDelegate::menuItemConvertToProjectSelected(QObject*)
{
    platform::log(QStringLiteral("CONVERT-TO-PROJECT"));
    invokeGlobalAction("Convert", this);
}

void BVBrivantaApplicationDelegate::menuItemShowInformationSelected(QObject*)
{
    platform::log(QStringLiteral("SHOW-INFO"));
    invokeGlobalAction("Info", this);
}

void BVBrivantaApplicationDelegate::menuItemFindSelected(QObject*)
{
    platform::log(QStringLiteral("FIND"));
    if (BVBaseTasksOverviewController* controller = activeTasksController())
        if (controller->overview())
            controller->overview()->showOverviewSearchBar();
}

void BVBrivantaApplicationDelegate::menuItemFindInAllTasksSelected(QObject*)
{
    platform::log(QStringLiteral("FIND-IN-ALL-TASKS"));
    // Unlike Find, which opens the search bar of the current overview, this changes to another
    // tool.
    switchToSearchTasksTool();
}

void BVBrivantaApplicationDelegate::menuItemNewTaskSelected(QObject*)
{
    // A new task begins as an edit of the placeholder row; nothing is created in this method.
    onTasks(activeTasksController(), &Tasks::startEditingPlaceholderTask);
}

void BVBrivantaApplicationDelegate::menuItemGoToInsertRowSelected(QObject* sender)
{
    menuItemNewTaskSelected(sender);
}

void BVBrivantaApplicationDelegate::menuItemInboxSelected(QObject*)
{
    // The two numbers address a row of the source list: Inbox is (0, 0), and Today, Scratchboard,
    // Projects and Categories are (1, 0) to (1, 3). Reordering the source list means changing
    // these handlers too.
    selectSourceListRow(0, 0);
}

void BVBrivantaApplicationDelegate::menuItemTodaySelected(QObject*)
{
    selectSourceListRow(1, 0);
}

void BVBrivantaApplicationDelegate::menuItemScratchboardSelected(QObject*)
{
    selectSourceListRow(1, 1);
}

void BVBrivantaApplicationDelegate::menuItemProjectsSelected(QObject*)
{
    selectSourceListRow(1, 2);
}

void BVBrivantaApplicationDelegate::menuItemCategoriesSelected(QObject*)
{
    selectSourceListRow(1, 3);
}

void BVBrivantaApplicationDelegate::menuClearRepositorySelected(QObject*)
{
    // This and the next four commands only open a confirmation sheet on the active controller;
    // nothing is deleted or reset here.
    onTasks(activeTasksController(), &Tasks::openClearRepositoryConfirmationSheet);
}

void BVBrivantaApplicationDelegate::menuResetSyncingSelected(QObject*)
{
    onTasks(activeTasksController(), &Tasks::openResetSyncingConfirmationSheet);
}

void BVBrivantaApplicationDelegate::menuItemDeleteAllCompleted(QObject*)
{
    onTasks(activeTasksController(), &Tasks::openDeleteAllCompletedConfirmationSheet);
}

void BVBrivantaApplicationDelegate::menuItemDeleteAllCancelled(QObject*)
{
    onTasks(activeTasksController(), &Tasks::openDeleteAllCancelledConfirmationSheet);
}

void BVBrivantaApplicationDelegate::menuItemEmptyTrash(QObject*)
{
    onTasks(activeTasksController(), &Tasks::openEmptyTrashConfirmationSheet);
}

void BVBrivantaApplicationDelegate::menuItemSaveAsChecklistSelected(QObject*)
{
    BVBaseTasksOverviewController* controller = activeTasksController();
    if (!controller || !controller->overview())
        return;
    const QString active = BVToolManager::activeToolIdentifier();
    const bool byList = active == BVBrivantaTools::projectsIdentifier()
        || active == BVBrivantaTools::categoriesIdentifier();
    // In the projects and categories tools the sheet opens without a selected row; elsewhere a row
    // must be selected.
    if (controller->overview()->selectedOverviewRow() || byList)
        controller->openSaveAsChecklistSheet();
}

void BVBrivantaApplicationDelegate::menuItemPrintSelected(QObject*)
{
    const auto tool = BVToolManager::activeTool();
    // With no active tool, or an overview that is not a BVMacOverview, the cast gives null and
    // nothing is printed.
    if (auto* view = tool ? dynamic_cast<BVMacOverview*>(tool->overview()) : nullptr)
        view->printOverview(this);
}

void BVBrivantaApplicationDelegate::menuItemAlwaysShowNotesSelected(QObject* sender)
{
    // Flipped first, because the hook and the item's tick below both use the new value.
    alwaysShowNotes_ = !alwaysShowNotes_;
    if (seams_.setAlwaysShowNotes)
        seams_.setAlwaysShowNotes(alwaysShowNotes_);
    // A sender that is not a menu item still toggles the setting, but then no tick is updated.
    if (auto* item = dynamic_cast<platform::MenuItem*>(sender))
        item->setState(alwaysShowNotes_ ? platform::MenuItem::State::On
                                        : platform::MenuItem::State::Off);
    // Only the active tool's overview is asked to lay itself out again, so the change shows at
    // once.
    if (const auto tool = BVToolManager::activeTool())
        if (tool->overview())
            tool->overview()->setOverviewNeedsRelayout();
}

void BVBrivantaApplicationDelegate::menuItemMarkAsFlagged(QObject*)
{
    // This and the next three commands act on the whole selection, although validateMenuItem looks
    // at just one selected row.
    onTasks(activeTasksController(), &Tasks::markAllSelectedTasksAsFlagged);
}

void BVBrivantaApplicationDelegate::menuItemMarkAsUnflagged(QObject*)
{
    onTasks(activeTasksController(), &Tasks::markAllSelectedTasksAsUnflagged);
}

void BVBrivantaApplicationDelegate::menuItemIncreasePriority(QObject*)
{
    onTasks(activeTasksController(), &Tasks::increasePriorityForAllSelectedTasks);
}

void BVBrivantaApplicationDelegate::menuItemDecreasePriority(QObject*)
{
    onTasks(activeTasksController(), &Tasks::decreasePriorityForAllSelectedTasks);
}

namespace {

// The general task row at the selected row of the active tabular screen; null when none.
BVMacGeneralTaskOverviewCell* selectedTaskCell()
{
    const auto tool = BVToolManager::activeTool();
    auto* view = tool ? dynamic_cast<BVMacTabularOverview*>(tool->overview()) : nullptr;
    const std::optional<BVIndexPath> row = view ? view->selectedOverviewRow() : std::nullopt;
    if (!row)
        return nullptr;
    // A selected row with another kind of cell, or with no cell, gives null, and the choosers then
    // do nothing.
    return dynamic_cast<BVMacGeneralTaskOverviewCell*>(
        view->overviewTableView()->cachedCellForRowWithIndexPath(*row));
}

} // namespace

void BVBrivantaApplicationDelegate::menuItemShowProjectChooser(QObject*)
{
    // The chooser is the pop-up menu of the selected row's own cell, so it opens only for a row
    // that has such a cell and view.
    if (BVMacGeneralTaskOverviewCell* cell = selectedTaskCell())
        if (cell->projectChoiceView())
            cell->projectChoiceView()->showPopUpMenu();
}

void BVBrivantaApplicationDelegate::menuItemShowCategoryChooser(QObject*)
{
    if (BVMacGeneralTaskOverviewCell* cell = selectedTaskCell())
        if (cell->categoryIndicatorView())
            cell->categoryIndicatorView()->showPopUpMenu();
}

void BVBrivantaApplicationDelegate::submenuItemOfPasteFromChecklistSelected(QObject* sender)
{
    platform::log(QStringLiteral("PASTE-FROM-CHECKLIST"));
    auto* item = dynamic_cast<platform::MenuItem*>(sender);
    // The project is loaded by id when the item is chosen, so its present status is tested below,
    // not the one it had when the item was made.
    const auto checklist = item ? BVObjectManager::projectWithId(item->tag()) : nullptr;
    BVBaseTasksOverviewController* controller = activeTasksController();
    // An item left over for a project that is no longer a checklist pastes nothing.
    if (!checklist || checklist->status() != 9 || !controller || !controller->overview())
        return;
    // The tasks go in at the selected row; without a selection the model supplies an append
    // position instead.
    std::optional<BVIndexPath> path = controller->overview()->selectedOverviewRow();
    if (!path && controller->tasksModel())
        path = controller->tasksModel()->indexPathForAppendPositionInSection(-1);
    // Still empty when nothing is selected and there is no tasks model; then nothing is pasted.
    if (path)
        controller->insertTasksFromChecklist(*checklist, *path);
}

void BVBrivantaApplicationDelegate::menuItemMigrateRepositorySelected(QObject*)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = QDir(documents).filePath(QStringLiteral("Backups"));
    // The name is fixed, so each run targets the same file. With documents at
    // /home/user/Documents, the path is
    // /home/user/Documents/Backups/brivanta3-migrated-backup.bvbx.
    const QString path = QDir(folder).filePath(QStringLiteral("brivanta3-migrated-backup.bvbx"));
    // A backup that silently failed would be found missing only when it is needed: every
    // failure is said, with its reason. The manager writes through a temporary file, so an
    // earlier backup stays whole.
    QString reason;
    const QFileInfo info(folder);
    // An ordinary file named Backups would make mkpath fail as well; testing for it first gives
    // the user the more exact reason. An existing folder passes both tests, since mkpath succeeds
    // when the path is already there.
    if (info.exists() && !info.isDir()) {
        reason = EXLocalizable::localize(QStringLiteral("BackupErrorNotAFolder"))
                     .arg(QDir::toNativeSeparators(folder));
    } else if (!QDir().mkpath(folder)) {
        reason = EXLocalizable::localize(QStringLiteral("BackupErrorNoFolder"))
                     .arg(QDir::toNativeSeparators(folder));
    } else {
        BVMigrationBackupManager backup(BVObjectManager::userBroker());
        QString error;
        if (backup.backupToFileAtPath(path, &error)) {
            platform::log(QStringLiteral("INFO: Backup written to ") + path);
            // The command shows nothing else: say where the file went.
            const QString shown = QDir::toNativeSeparators(path);
            auto* written = new platform::Alert(
                EXLocalizable::localize(QStringLiteral("BackupWrittenTitle")),
                EXLocalizable::localize(QStringLiteral("BackupWritten")).arg(shown),
                EXLocalizable::localize(QStringLiteral("OK")), QString(),
                platform::Alert::Style::Informational);
            written->setObjectName(QStringLiteral("backupWritten"));
            written->keepOnOneLine(shown);
            written->beginSheetModalForWindow(window_);
            // Success ends here, so everything after the branches handles failure only, with
            // reason already set by one of them.
            return;
        }
        // Both values go into one arg call, which replaces the markers in a single pass. With two
        // chained calls, a folder name containing "%2" would itself be filled with the error text.
        reason = EXLocalizable::localize(QStringLiteral("BackupErrorNotWritten"))
                     .arg(QDir::toNativeSeparators(path), error);
    }
    // The same reason goes to the log and to the alert, so the two can be matched.
    platform::log(QStringLiteral("WARNING: Backup failed: ") + reason);
    auto* alert = new platform::Alert(EXLocalizable::localize(QStringLiteral("BackupErrorTitle")),
                                      reason, EXLocalizable::localize(QStringLiteral("OK")));
    alert->setObjectName(QStringLiteral("backupError"));
    alert->beginSheetModalForWindow(window_);
}
