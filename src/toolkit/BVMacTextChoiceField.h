// BVMacTextChoiceField: clickable text with an optional icon that shows the title of the item
// chosen from a choice list. This holds its views, the choice and its measuring and layout;
// the choice menu and hover states are built by the entry controls on top of it.
#pragma once

#include "platform/TextField.h"
#include "toolkit/BVMacImageView.h"
#include "values/BVIndexPath.h"
#include "values/EXChoiceList.h"

#include <memory>
#include <optional>

class BVMacTextChoiceField : public platform::View {
    Q_OBJECT

public:
    // The icon view (zero frame), then the text field over the whole frame: no background, no
    // border, black text, not editable, left aligned, truncated at the tail, empty. Insets 0,
    // gap 2, no list and no choice.
    explicit BVMacTextChoiceField(const QRectF& frame = QRectF());

    // Both owned by the field, never null. The owner sets the icon view's image.
    BVMacImageView* iconView() const { return iconView_; }
    platform::TextField* textField() const { return textField_; }

    const std::shared_ptr<EXChoiceList>& choiceSet() const { return choiceSet_; }
    void setChoiceSet(std::shared_ptr<EXChoiceList> list) { choiceSet_ = std::move(list); }
    const std::optional<BVIndexPath>& choiceIndexPath() const { return choiceIndexPath_; }
    // With a choice list: the text becomes the chosen item's title (empty without a choice).
    void setChoiceIndexPath(const std::optional<BVIndexPath>& path);

    double left() const { return left_; }
    void setLeft(double left) { left_ = left; }
    double right() const { return right_; }
    void setRight(double right) { right_ = right; }
    double gap() const { return gap_; }
    void setGap(double gap) { gap_ = gap; }

    // (width, height) of icon and text for a width w: with an icon image and a choice, the icon
    // takes its width + gap from w and counts its height; the text is measured in the rest. The
    // width is 0 without a choice; the height the larger of text and icon.
    QSizeF preferredSizeForWidth(double width) const;
    // preferredSizeForWidth of 10,000.
    QSizeF preferredSize() const { return preferredSizeForWidth(10000); }
    // The text's size as a block of at most width - 4 points wide: whole points, 4 added to the
    // width (and to the height when bordered); (4, border allowance) without text.
    static QSizeF preferredSizeForLabelView(const platform::TextField& label,
                                            double availableWidth);

    // Lays the icon and the text out from `left` to the width less `right`.
    virtual void applyLayout();
    void setFrameSize(const QSizeF& size) override;
    bool canBecomeKeyView() const override { return false; }

private:
    BVMacImageView* iconView_;
    platform::TextField* textField_;
    std::shared_ptr<EXChoiceList> choiceSet_;
    std::optional<BVIndexPath> choiceIndexPath_;
    double left_ = 0;
    double right_ = 0;
    double gap_ = 2;
};
