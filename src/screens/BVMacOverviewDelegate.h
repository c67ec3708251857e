// BVMacOverviewDelegate: a tool's appearance for its overview view: makes the view, and the
// cells, headers, colours and separators of its two tables. Only making the view is required;
// every other operation answers null here, which leaves the table's own default.
#pragma once

#include "values/BVColor.h"
#include "values/BVImage.h"
#include "values/BVIndexPath.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>

class BVMacOverview;
class BVMacSectionHeaderView;
class BVMacTableViewCell;

class BVMacOverviewDelegate {
public:
    virtual ~BVMacOverviewDelegate() = default;

    // A new overview view of the tool's class, built with the frame; the caller owns it.
    virtual BVMacOverview* createOverviewForToolWithIdentifier(const QString& identifier,
                                                               const QRectF& frame) = 0;

    virtual std::shared_ptr<BVColor> navigationBackgroundColor() { return nullptr; }
    // An image tiled behind the navigation table.
    virtual std::shared_ptr<BVImage> navigationBackgroundTile() { return nullptr; }
    virtual std::shared_ptr<BVColor> navigationBackgroundColorForSection(int64_t)
    {
        return nullptr;
    }
    virtual std::shared_ptr<BVColor> navigationRowSeparatorColor() { return nullptr; }
    virtual std::shared_ptr<BVImage> navigationRowSeparatorImage() { return nullptr; }
    virtual std::shared_ptr<BVColor> overviewBackgroundColor() { return nullptr; }
    virtual std::shared_ptr<BVColor> overviewBackgroundColorForSection(int64_t)
    {
        return nullptr;
    }
    virtual std::shared_ptr<BVColor> overviewRowSeparatorColor() { return nullptr; }
    // New header views; the asking table owns them.
    virtual BVMacSectionHeaderView* navigationViewForHeaderInSection(int64_t) { return nullptr; }
    virtual BVMacSectionHeaderView* overviewViewForHeaderInSection(int64_t) { return nullptr; }
    // New cells for rows the table has no cell to reuse for; the table owns them.
    virtual BVMacTableViewCell* navigationCellForIndexPath(const BVIndexPath&) { return nullptr; }
    virtual BVMacTableViewCell* overviewCellForIndexPath(const BVIndexPath&) { return nullptr; }
    // A new cell for the placeholder row of an inline insert; null: the tool has no inline
    // insert.
    virtual BVMacTableViewCell* overviewInsertCellForIndexPath(const BVIndexPath&)
    {
        return nullptr;
    }
};
