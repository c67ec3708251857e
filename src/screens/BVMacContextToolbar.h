// BVMacContextToolbar: a row of skinned buttons made from item descriptions, laid out from the
// left or from the right, that tells its delegate the index of a pressed button's item.
#pragma once

#include "screens/BVMacContextToolbarButton.h"
#include "screens/BVMacContextToolbarDelegate.h"
#include "screens/BVMacContextToolbarItem.h"
#include "toolkit/BVMacLayoutableView.h"

#include <QColor>
#include <QList>
#include <QPointer>

#include <memory>

class BVMacContextToolbar : public BVMacLayoutableView {
    Q_OBJECT

public:
    enum Alignment : int64_t { LeftAligned = 1, RightAligned = 2 };

    // Insets 10, gap 0, height 44, left-aligned, no colours, no items, no delegate.
    explicit BVMacContextToolbar(const QRectF& frame = QRectF());

    bool isFlipped() const { return true; }
    // (0, height).
    QSizeF preferredSize() const override;
    int32_t flexible() const override;

    // Appends a button for the item (the toolbar keeps the item): the first button is of type 1,
    // later ones type 3, and the button that was last becomes a middle one (2).
    virtual void addItem(const std::shared_ptr<BVMacContextToolbarItem>& item);
    // The button made for each item; subclasses make their own kind.
    virtual BVMacContextToolbarButton* createToolbarButton(const QRectF& frame, uint32_t type);
    virtual void removeAllItems();
    // The item at the index; null for an index outside the items.
    std::shared_ptr<BVMacContextToolbarItem> itemAtIndex(int64_t index) const;
    int64_t countItems() const { return items_.size(); }
    const QList<std::shared_ptr<BVMacContextToolbarItem>>& items() const { return items_; }
    // The button of item i; null outside the items.
    BVMacContextToolbarButton* buttonAtIndex(int64_t index) const;
    // Ignored for an index outside the items.
    void setHighlightedIcon(const QImage& icon, int64_t index);
    // Ignored for an index outside the items.
    void setItemEnabled(bool enabled, int64_t index);
    // The button of the last item added as default; null when none.
    BVMacContextToolbarButton* defaultToolbarButton() const { return defaultButton_; }

    void applyLayout() override;
    void applyLeftAlignedLayout();
    void applyRightAlignedLayout();
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;
    // The action of every button: tells the delegate the button's tag.
    virtual void itemButtonPressed(BVMacContextToolbarButton* button);

    const QString& toolbarIdentifier() const { return toolbarIdentifier_; }
    void setToolbarIdentifier(const QString& identifier) { toolbarIdentifier_ = identifier; }
    double left() const { return left_; }
    void setLeft(double left) { left_ = left; }
    double right() const { return right_; }
    void setRight(double right) { right_ = right; }
    double gap() const { return gap_; }
    void setGap(double gap) { gap_ = gap; }
    // An invalid colour draws nothing.
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color) { backgroundColor_ = color; }
    QColor backgroundAlternateColor() const { return backgroundAlternateColor_; }
    void setBackgroundAlternateColor(const QColor& color) { backgroundAlternateColor_ = color; }
    double height() const { return height_; }
    void setHeight(double height) { height_ = height; }
    // 1 left, 2 right; any other value lays nothing out.
    int64_t alignment() const { return alignment_; }
    void setAlignment(int64_t alignment) { alignment_ = alignment; }
    // Weak: the delegate outlives the toolbar or clears itself.
    BVMacContextToolbarDelegate* delegate() const { return delegate_; }
    void setDelegate(BVMacContextToolbarDelegate* delegate) { delegate_ = delegate; }

private:
    // y of a button of height h: centred, halves away from zero.
    double centredY(double h) const;

    QString toolbarIdentifier_;
    double left_ = 10;
    double right_ = 10;
    double gap_ = 0;
    QList<std::shared_ptr<BVMacContextToolbarItem>> items_;
    QPointer<BVMacContextToolbarButton> defaultButton_;
    QColor backgroundColor_;
    QColor backgroundAlternateColor_;
    double height_ = 44;
    int64_t alignment_ = LeftAligned;
    BVMacContextToolbarDelegate* delegate_ = nullptr;
};
