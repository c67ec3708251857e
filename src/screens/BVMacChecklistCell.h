// BVMacChecklistCell: a row that shows one checklist: its icon, title and description (the
// checklists of the preferences window).
#pragma once

#include "platform/Image.h"
#include "toolkit/BVMacTableViewCell.h"

class BVMacImageView;
class BVMacTextField;

class BVMacChecklistCell : public BVMacTableViewCell {
    Q_OBJECT

public:
    // The icon shows the checklist image.
    explicit BVMacChecklistCell(const BVIndexPath& path = BVIndexPath());

    // The image "icon-checklist", loaded once.
    static platform::Image checklistImage();

    // A null text shows as empty.
    void setIcon(const platform::Image& image);
    void setTitle(const QString& title);
    void setDescription(const QString& description);

    BVMacImageView* iconView() const { return iconView_; }
    BVMacTextField* titleView() const { return titleView_; }
    BVMacTextField* descriptionView() const { return descriptionView_; }

    void layoutContentView(const QRectF& contentRect) override;

private:
    BVMacImageView* iconView_;
    BVMacTextField* titleView_;
    BVMacTextField* descriptionView_;
};
