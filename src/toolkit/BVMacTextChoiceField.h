// BVMacTextChoiceField: clickable text with an optional icon that shows the title of the item
// chosen from a choice list (a task row's project). A click pops the list's menu up on the
// chosen item and a pick is sent to the target; a Command (Ctrl) click asks the owner to go to
// the chosen item instead. Under the mouse it may change its text colour and background.
#pragma once

#include "platform/Image.h"
#include "platform/TextField.h"
#include "toolkit/BVMacChoiceSelection.h"
#include "toolkit/BVMacImageView.h"
#include "toolkit/BVMacTextChoiceFieldDelegate.h"

#include <QColor>

#include <memory>
#include <optional>

class BVMacTextChoiceField : public platform::View, public BVMacChoiceSelection {
    Q_OBJECT

public:
    // The text field over the whole frame: no background, no border, black text, not editable,
    // left aligned, truncated at the tail, empty. Insets 0, gap 2, no list, choice, images,
    // hover colour, target or delegate; the pointing hand over the whole field. The text field
    // stays hidden: it holds, measures and places the text, and the field draws it where the
    // text field would (a list shows thousands of project lines; a widget fewer to show and
    // paint for each).
    explicit BVMacTextChoiceField(const QRectF& frame = QRectF());

    // Not flipped: the icon and text frames, centred with the odd point of free height below
    // them, count from the bottom edge, and the menu of showPopUpMenu opens at the bottom left.
    bool isFlipped() const override { return false; }

    // Both owned by the field, never null. The owner sets the icon view's image. The icon view
    // is made when first asked for, laid out with the text: most lines (every task row's
    // project) never show an icon. The text, its font and colours are changed through the
    // field's own setters, which draw the field again.
    BVMacImageView* iconView() const;
    const platform::TextField* textField() const { return textField_; }

    // With a choice list: the text becomes the chosen item's title (empty without a choice).
    void setChoiceIndexPath(const std::optional<BVIndexPath>& path);
    void setChoiceIndex(int64_t index) { setChoiceIndexPath(pathForChoiceIndex(index)); }
    void setChoiceValue(const QVariant& value) { setChoiceIndexPath(pathForChoiceValue(value)); }

    double left() const { return left_; }
    void setLeft(double left) { left_ = left; }
    double right() const { return right_; }
    void setRight(double right) { right_ = right; }
    double gap() const { return gap_; }
    void setGap(double gap) { gap_ = gap; }

    // Weak: the owner outlives the field or clears it.
    BVMacTextChoiceFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(BVMacTextChoiceFieldDelegate* delegate) { delegate_ = delegate; }
    // Skins drawn over the whole field, the second under the mouse; null: none.
    const platform::Image& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(const platform::Image& image) { backgroundImage_ = image; }
    const platform::Image& mouseOverBackgroundImage() const { return mouseOverBackgroundImage_; }
    void setMouseOverBackgroundImage(const platform::Image& image)
    {
        mouseOverBackgroundImage_ = image;
    }
    // The text colour away from the mouse; setTextColor stores and applies it.
    QColor normalTextColor() const { return normalTextColor_; }
    void setTextColor(const QColor& color);
    // The text colour under the mouse; invalid: the text keeps its colour.
    QColor mouseOverTextColor() const { return mouseOverTextColor_; }
    void setMouseOverTextColor(const QColor& color) { mouseOverTextColor_ = color; }
    bool mouseOver() const { return mouseOver_; }
    void setFont(const QFont& font);
    QString stringValue() const { return textField_->stringValue(); }
    void setStringValue(const QString& text);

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

    // The menu of the choice list with the icon map's icons, the choice checked and returned
    // through `activeMenuItem` (may be null), each item calling menuItemHighlighted.
    std::shared_ptr<platform::Menu> createPopUpMenuWithActiveMenuItem(
        std::shared_ptr<platform::MenuItem>* activeMenuItem);
    // Pops the menu up at `position` (field coordinates) on the chosen item, or on its
    // section's item when the choice lies in a submenu; returns when the menu closes.
    void showPopUpMenuAtPosition(const QPointF& position);
    void showPopUpMenu() { showPopUpMenuAtPosition(QPointF(0, 0)); }
    // The action of every menu item: its path becomes the choice, the action is sent, and the
    // hover state ends.
    void menuItemHighlighted(QObject* sender);

    // With a delegate and the Command key: the delegate navigates and no menu shows; else the
    // menu pops up at the click.
    void mouseDown(const platform::Event& event) override;
    void mouseUp(const platform::Event&) override {}
    // Entering counts only while the window is active; leaving always does.
    void mouseEntered(const platform::Event& event) override;
    void mouseExited(const platform::Event& event) override;
    void showMouseOver();
    void hideMouseOver();
    // The background skin (the hover one under the mouse when set) over the whole field, then
    // the text.
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

private:
    bool showsIcon() const;

    BVMacImageView* iconView_ = nullptr;
    platform::TextField* textField_;
    double left_ = 0;
    double right_ = 0;
    double gap_ = 2;
    BVMacTextChoiceFieldDelegate* delegate_ = nullptr;
    platform::Image backgroundImage_;
    platform::Image mouseOverBackgroundImage_;
    QColor normalTextColor_;
    QColor mouseOverTextColor_;
    bool mouseOver_ = false;
};
