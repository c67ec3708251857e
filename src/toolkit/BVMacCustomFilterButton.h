// BVMacCustomFilterButton: the filter button of title bars: a click opens a menu built from a
// choice list; the pick becomes the active choice, and while a choice other than the first is
// active the button shows its active skin and title colour.
#pragma once

#include "platform/Menu.h"
#include "toolkit/BVMacCustomButton.h"
#include "values/BVImage.h"
#include "values/BVIndexPath.h"
#include "values/EXChoiceList.h"

#include <QVariant>

#include <memory>
#include <optional>

class BVMacCustomFilterButton : public BVMacCustomButton {
    Q_OBJECT

public:
    explicit BVMacCustomFilterButton(const QRectF& frame = QRectF());

    // A choice is active when one is set and it is not (0, 0): the first entry means none.
    bool hasSelectedChoiceIndexPath() const;
    const std::optional<BVIndexPath>& choiceIndexPath() const { return choiceIndexPath_; }
    // Stores the choice, sets the title colour by the test above and redraws.
    void setChoiceIndexPath(const std::optional<BVIndexPath>& path);
    // The path of the list's first item with that value, or none.
    void setChoiceValue(const QVariant& value);
    // The active item's value; invalid without a choice or list.
    QVariant choiceValue() const;

    // Store the colour, then colour the title by the active test.
    void setNormalTitleColor(const QColor& color);
    void setActiveTitleColor(const QColor& color);
    QColor normalTitleColor() const { return normalTitleColor_; }
    QColor activeTitleColor() const { return activeTitleColor_; }

    // The menu of the choice list with this button as target; `activeMenuItem` (may be null)
    // receives the item of the active choice.
    std::shared_ptr<platform::Menu> createPopUpMenuWithActiveMenuItem(
        std::shared_ptr<platform::MenuItem>* activeMenuItem);
    // Pops the menu up at `position` (button coordinates) on the active item, or on its
    // section's item when that sits in a submenu; returns when the menu closes.
    void showPopUpMenuAtPosition(const QPointF& position);
    void showPopUpMenu() { showPopUpMenuAtPosition(QPointF(0, 0)); }
    // The picked item: its tag's index path becomes the choice, then the action is sent.
    void menuItemSelected(QObject* sender);

    void mouseDown(const platform::Event& event) override;
    void mouseUp(const platform::Event&) override {}
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

    const platform::Image& customActiveImage() const { return customActiveImage_; }
    void setCustomActiveImage(const platform::Image& image) { customActiveImage_ = image; }
    const std::shared_ptr<EXChoiceList>& choiceList() const { return choiceList_; }
    void setChoiceList(std::shared_ptr<EXChoiceList> list) { choiceList_ = std::move(list); }
    const std::optional<BVImageMap>& iconMap() const { return iconMap_; }
    void setIconMap(std::optional<BVImageMap> map) { iconMap_ = std::move(map); }
    const platform::Image& choiceListDefaultIcon() const { return choiceListDefaultIcon_; }
    void setChoiceListDefaultIcon(const platform::Image& icon) { choiceListDefaultIcon_ = icon; }

private:
    void updateTitleColor();

    platform::Image customActiveImage_;
    QColor normalTitleColor_;
    QColor activeTitleColor_;
    std::shared_ptr<EXChoiceList> choiceList_;
    std::optional<BVImageMap> iconMap_;
    platform::Image choiceListDefaultIcon_;
    std::optional<BVIndexPath> choiceIndexPath_;
};
