// BVMacSourceListCell: one tool's row in the sidebar: its icon, its label and a count badge.
#pragma once

#include "toolkit/BVMacTableViewCell.h"

class BVMacBadgeLabel;
class BVMacImageView;
class BVMacTextField;

class BVMacSourceListCell : public BVMacTableViewCell {
public:
    explicit BVMacSourceListCell(const BVIndexPath& indexPath = BVIndexPath());

    BVMacTextField* titleView() const { return titleView_; }
    BVMacImageView* iconView() const { return iconView_; }
    // Made with the first count shown, or when asked for: most rows never show one.
    BVMacBadgeLabel* badgeLabelView() const;

    void setTitle(const QString& title);
    void setIcon(const platform::Image& icon);
    // A null string hides the badge; any other shows it with that text.
    void setBadgeValue(const QString& value);

    double rowHeightForContentWidth(double width) override;
    void layoutContentView(const QRectF& contentRect) override;
    void setSelected(bool selected) override;

private:
    BVMacBadgeLabel* makeBadgeLabelView();
    // The badge's place in a content view `contentWidth` wide, made or laid out.
    static QRectF badgeFrame(double contentWidth, double badgeWidth);

    BVMacTextField* titleView_ = nullptr;
    BVMacImageView* iconView_ = nullptr;
    BVMacBadgeLabel* badgeLabelView_ = nullptr;
};
