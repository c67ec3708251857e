// BVMacNavigationCell: a row of the navigation pane: the project's or category's icon, its name,
// a second line (such as counts) and a count badge.
#pragma once

#include "overview/BVOverviewNavigationCell.h"
#include "toolkit/BVMacTableViewCell.h"

class BVMacBadgeLabel;
class BVMacImageView;
class BVMacTextField;

// The views are owned by the content view; the accessors never answer null. The row height is
// the table's.
class BVMacNavigationCell : public BVMacTableViewCell, public BVOverviewNavigationCell {
    Q_OBJECT

public:
    explicit BVMacNavigationCell(const BVIndexPath& path = BVIndexPath());

    BVIndexPath indexPath() const override { return BVMacTableViewCell::indexPath(); }
    void setTitle(const QString& title) override;
    void setDescription(const QString& description) override;
    void setBadgeText(const QString& text) override;
    void setIndicatorImage(const std::shared_ptr<BVImage>& image) override;

    BVMacTextField* titleView() const { return titleView_; }
    BVMacTextField* descriptionView() const { return descriptionView_; }
    BVMacImageView* categoryIndicatorView() const { return categoryIndicatorView_; }
    BVMacBadgeLabel* badgeLabelView() const { return badgeLabelView_; }

    // The badge follows the row's selection.
    void setSelected(bool selected) override;
    void layoutContentView(const QRectF& contentRect) override;

private:
    BVMacTextField* titleView_;
    BVMacTextField* descriptionView_;
    BVMacImageView* categoryIndicatorView_;
    BVMacBadgeLabel* badgeLabelView_;
};
