// BVMacChoiceImageView: the base of the choice controls that are image views: a click pops the
// choice list's menu up at the click point, on the chosen item; a pick becomes the choice and is
// sent to the target. Subclasses decide what the view shows for a choice.
#pragma once

#include "platform/ImageView.h"
#include "toolkit/BVMacChoiceSelection.h"

class BVMacChoiceImageView : public platform::ImageView, public BVMacChoiceSelection {
    Q_OBJECT

public:
    // No list, map or choice; the pointing hand over the whole view.
    explicit BVMacChoiceImageView(const QRectF& frame = QRectF());

    // Stores the choice and shows it.
    virtual void setChoiceIndexPath(const std::optional<BVIndexPath>& path) = 0;
    void setChoiceIndex(int64_t index) { setChoiceIndexPath(pathForChoiceIndex(index)); }
    void setChoiceValue(const QVariant& value) { setChoiceIndexPath(pathForChoiceValue(value)); }

    // The menu with menuIconMap()'s icons, the choice checked and returned through
    // `activeMenuItem` (may be null), each item calling menuItemHighlighted.
    std::shared_ptr<platform::Menu>
    createPopUpMenuWithActiveMenuItem(std::shared_ptr<platform::MenuItem>* activeMenuItem);
    // Pops the menu up at `position` (view coordinates); returns when it closes.
    void showPopUpMenuAtPosition(const QPointF& position);
    void showPopUpMenu() { showPopUpMenuAtPosition(QPointF(0, 0)); }
    // The action of every menu item: its path becomes the choice, then the action is sent.
    virtual void menuItemHighlighted(QObject* sender);

    void mouseDown(const platform::Event& event) override;
    void mouseUp(const platform::Event&) override { }

protected:
    // The icons of the menu: iconMap here.
    virtual std::optional<BVImageMap> menuIconMap() const { return iconMap(); }
};
