// BVMacSourceListController: the sidebar's rows: a section per tool group, a row per tool of the
// registry (hidden tools keep their rows; the table's filter hides them), each with its label,
// icon and count badge. Choosing a row asks the delegate to switch to its tool. Task rows dragged
// from a task list and texts dragged from anywhere can be dropped on a tool's row: the tasks
// change (or are made) so that they belong to that tool.
#pragma once

#include "app/BVMacSourceListControllerDelegate.h"
#include "toolkit/BVMacTableViewDataSource.h"
#include "toolkit/BVMacTableViewDelegate.h"

#include <memory>
#include <optional>

class BVTask;
class BVTool;

class BVMacSourceListController : public BVMacTableViewDataSource, public BVMacTableViewDelegate {
public:
    BVMacSourceListController() = default;

    // Weak; null: choosing a row does nothing.
    BVMacSourceListControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(BVMacSourceListControllerDelegate* delegate) { delegate_ = delegate; }

    // The tool of a row; null outside the registry.
    static std::shared_ptr<BVTool> toolAtIndexPath(const BVIndexPath& path);
    // The row of a tool; none for a tool the sidebar does not list (Search).
    static std::optional<BVIndexPath> indexPathOfTool(const QString& identifier);
    // The badge text of a tool: its count in decimal, null for none (0 or a tool without one).
    static QString badgeValueForTool(const QString& identifier);
    // The count a tool's badge shows; 0 for none (and for Today while its count is deferred).
    static int64_t badgeCountForTool(const QString& identifier);
    // While deferred, Today's count is not asked for and its row shows none: at the start that
    // count is the length of Today's first list, read on another thread meanwhile, and asking
    // for it before Today took its list would wait for that reading. Main thread; class-level.
    static void setTodayCountDeferred(bool deferred);
    static bool isTodayCountDeferred();
    // Shows the tool's count on its row of `table` again, the other rows left as they are.
    static void updateBadgeOfTool(BVMacTableView* table, const QString& identifier);
    // Shows every tool's count on its row of `table` again, where the rows are the tools': false
    // (nothing done) when the table lists other rows than the registry has, or none yet.
    static bool updateBadgesOfAllTools(BVMacTableView* table);

    // Data source.
    BVMacTableViewCell* cellForRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path,
                                              BVMacTableViewCell* reusableCell) override;
    int64_t numberOfSectionsInTableView(BVMacTableView* table) override;
    QString titleForHeaderInSection(BVMacTableView* table, int64_t section) override;
    int64_t numberOfRowsInSection(BVMacTableView* table, int64_t section) override;
    // "Inbox, 3 tasks": the tool's label and its badge's count.
    QString accessibleTextForRowAtIndexPath(BVMacTableView* table,
                                            const BVIndexPath& path) override;

    // Delegate.
    uint32_t implementedDelegateOperations() const override;
    BVMacSectionHeaderView* viewForHeaderInSection(BVMacTableView* table, int64_t section) override;
    double heightForHeaderInSection(BVMacTableView* table, int64_t section) override;
    std::shared_ptr<BVColor> backgroundColorForTableView(BVMacTableView* table) override;
    std::shared_ptr<BVColor> rowSeparatorColorForTableView(BVMacTableView* table) override;
    void didSelectRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path) override;
    // Rows of a task list on another tool than the target; the target one of Today,
    // Scratchboard, Projects, Categories, Inbox, Someday and Archive.
    bool willDropSourceIndexPaths(BVMacTableView* table, const QList<BVIndexPath>& paths,
                                  BVMacTableView* source, const BVIndexPath& at) override;
    // Each task changed for the target and saved on its own; then the list on screen reloads
    // and the badges are counted again. False (nothing changed) for a refused drop.
    bool didDropSourceIndexPaths(BVMacTableView* table, const QList<BVIndexPath>& paths,
                                 BVMacTableView* source, const BVIndexPath& at) override;
    // At least one text, onto one of the same seven tools (the active one included).
    bool
    willDropTexts(BVMacTableView* table, const QStringList& texts, const BVIndexPath& at) override;
    // A new task per non-empty line, changed for the target and added; then as above.
    bool
    didDropTexts(BVMacTableView* table, const QStringList& texts, const BVIndexPath& at) override;

    // Whether the tool takes dropped tasks.
    static bool toolAcceptsDrops(const QString& identifier);
    // What a drop on the tool does to a dropped task row, and to a task made from dropped text.
    static void changeDroppedTask(BVTask& task, const QString& identifier);
    static void changeTaskFromDroppedText(BVTask& task, const QString& identifier);

private:
    // The list on screen shows the changed tasks; the badges count them.
    static void afterDrop();

    BVMacSourceListControllerDelegate* delegate_ = nullptr;
};
