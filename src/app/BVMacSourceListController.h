// BVMacSourceListController: the sidebar's rows: a section per tool group, a row per tool of the
// registry (hidden tools keep their rows; the table's filter hides them), each with its label,
// icon and count badge. Choosing a row asks the delegate to switch to its tool.
#pragma once

#include "app/BVMacSourceListControllerDelegate.h"
#include "toolkit/BVMacTableViewDataSource.h"
#include "toolkit/BVMacTableViewDelegate.h"

#include <memory>

class BVTool;

class BVMacSourceListController : public BVMacTableViewDataSource, public BVMacTableViewDelegate {
public:
    BVMacSourceListController() = default;

    // Weak; null: choosing a row does nothing.
    BVMacSourceListControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(BVMacSourceListControllerDelegate* delegate) { delegate_ = delegate; }

    // The tool of a row; null outside the registry.
    static std::shared_ptr<BVTool> toolAtIndexPath(const BVIndexPath& path);
    // The badge text of a tool: its count in decimal, null for none (0 or a tool without one).
    static QString badgeValueForTool(const QString& identifier);
    // The count a tool's badge shows; 0 for none.
    static int64_t badgeCountForTool(const QString& identifier);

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

private:
    BVMacSourceListControllerDelegate* delegate_ = nullptr;
};
