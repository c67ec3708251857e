// BVMacToggleToolbar: the scope switch: a segmented row of 59 x 26 toggle buttons of which
// exactly one is on (the first one made, then the one the user presses or the owner names).
#pragma once

#include "screens/BVMacContextToolbar.h"
#include "screens/BVMacToggleToolbarButton.h"

#include <QFont>

class BVMacToggleToolbar : public BVMacContextToolbar {
    Q_OBJECT

public:
    // No insets, height 26, no colours, no active button, titles 11 pt, black when off and
    // white when on.
    explicit BVMacToggleToolbar(const QRectF& frame = QRectF());

    // (number of buttons x 59, height).
    QSizeF preferredSize() const override;
    int32_t flexible() const override;

    // Sizes the item 59 x 26 and adds it.
    void addItem(const std::shared_ptr<BVMacContextToolbarItem>& item) override;
    // A toggle button in the toolbar's font and colours; the first one made while none is on is
    // switched on.
    BVMacContextToolbarButton* createToolbarButton(const QRectF& frame, uint32_t type) override;
    void removeAllItems() override;
    // Switches button `index` on and the active one off; ignored outside the items. Tells no
    // delegate.
    void setActiveItemIndex(int64_t index);
    // The pressed button becomes the active one, then the delegate is told.
    void itemButtonPressed(BVMacContextToolbarButton* button) override;

    // The button that is on; null when none.
    BVMacToggleToolbarButton* activeToggleButton() const { return activeToggleButton_; }
    QFont titleFont() const { return titleFont_; }
    void setTitleFont(const QFont& font) { titleFont_ = font; }
    QColor titleNormalColor() const { return titleNormalColor_; }
    // Only buttons made later take it.
    void setTitleNormalColor(const QColor& color) { titleNormalColor_ = color; }
    QColor titleHighlightedColor() const { return titleHighlightedColor_; }
    // Given to every button too; each shows it from its next drawing.
    void setTitleHighlightedColor(const QColor& color);

private:
    void makeActive(BVMacToggleToolbarButton* button);

    QPointer<BVMacToggleToolbarButton> activeToggleButton_;
    QFont titleFont_;
    QColor titleNormalColor_;
    QColor titleHighlightedColor_;
};
