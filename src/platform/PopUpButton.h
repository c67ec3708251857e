// A pop-up button: shows its selected item; a click pops its menu up on that item and a pick
// selects the item and sends the button's action. Stands in for the Mac platform's pop-up
// button.
#pragma once

#include "platform/Button.h"
#include "platform/Menu.h"

#include <memory>

namespace platform {

class PopUpButton : public Button {
    Q_OBJECT

public:
    // A pull-down button keeps its title and never selects an item.
    explicit PopUpButton(const QRectF& frame = QRectF(), bool pullsDown = false);

    bool pullsDown() const { return pullsDown_; }
    // The menu shown; an empty one at first.
    const std::shared_ptr<Menu>& menu() const { return menu_; }
    void setMenu(std::shared_ptr<Menu> menu);
    // The selected item of the menu's own items; null for none.
    const std::shared_ptr<MenuItem>& selectedItem() const { return selectedItem_; }
    void selectItem(std::shared_ptr<MenuItem> item);
    int64_t indexOfSelectedItem() const;

    // Pops the menu up on the selected item at the button's top-left corner; a pick selects the
    // item (unless pulling down) and sends the button's action.
    void mouseDown(const Event& event) override;
    void mouseUp(const Event&) override {}
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

protected:
    // The title shown on the button: the selected item's (none while pulling down).
    virtual QString displayedTitle() const;

private:
    bool pullsDown_;
    std::shared_ptr<Menu> menu_;
    std::shared_ptr<MenuItem> selectedItem_;
};

} // namespace platform
