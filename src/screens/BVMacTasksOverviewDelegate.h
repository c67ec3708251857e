// BVMacTasksOverviewDelegate: the look of a task-list tool's screen (Today, Categories,
// Flagged): a tabular overview, the navigation pane's cells and headers, task rows with the
// project line, and the tool's colours. The variants change the row kind and colours.
#pragma once

#include "screens/BVMacOverviewDelegate.h"

class BVMacTaskOverviewCell;

// Holds no state; every view it makes belongs to the caller.
class BVMacTasksOverviewDelegate : public BVMacOverviewDelegate {
public:
    // Registers the navigation pane's images with the image registry, once per registry.
    BVMacTasksOverviewDelegate();

    BVMacOverview*
    createOverviewForToolWithIdentifier(const QString& identifier, const QRectF& frame) override;
    std::shared_ptr<BVColor> navigationBackgroundColor() override;
    std::shared_ptr<BVColor> navigationRowSeparatorColor() override;
    BVMacSectionHeaderView* navigationViewForHeaderInSection(int64_t section) override;
    BVMacTableViewCell* navigationCellForIndexPath(const BVIndexPath& path) override;
    std::shared_ptr<BVColor> overviewBackgroundColor() override;
    std::shared_ptr<BVColor> overviewRowSeparatorColor() override;
    BVMacSectionHeaderView* overviewViewForHeaderInSection(int64_t section) override;
    // A task row of the tool's kind; the insert row gets the same kind.
    BVMacTableViewCell* overviewCellForIndexPath(const BVIndexPath& path) override;
    BVMacTableViewCell* overviewInsertCellForIndexPath(const BVIndexPath& path) override;

    // A new task row for the path, with the status icon; archived projects only where the
    // variant offers them.
    virtual BVMacTaskOverviewCell* createTaskCell(const BVIndexPath& path);

protected:
    static std::shared_ptr<BVColor> namedColor(const char* identifier);
};
