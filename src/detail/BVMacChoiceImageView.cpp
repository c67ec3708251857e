/*
 * Pops up a choice menu where the view is clicked and turns a pick into the new choice.
 * mouseDown() converts the click to view coordinates, the menu is built afresh for each showing,
 * and its items call menuItemHighlighted(), which stores the path and sends the action.
 */
#include "detail/BVMacChoiceImageView.h"

BVMacChoiceImageView::BVMacChoiceImageView(const QRectF& frame) : platform::ImageView(frame)
{
    setCursor(Qt::PointingHandCursor);
}

std::shared_ptr<platform::Menu> BVMacChoiceImageView::createPopUpMenuWithActiveMenuItem(
    std::shared_ptr<platform::MenuItem>* activeMenuItem)
{
    return createPopUpMenu(menuIconMap(), activeMenuItem, this,
                           platform::action(&BVMacChoiceImageView::menuItemHighlighted));
}

void BVMacChoiceImageView::showPopUpMenuAtPosition(const QPointF& position)
{
    std::shared_ptr<platform::MenuItem> active;
    const auto menu = createPopUpMenuWithActiveMenuItem(&active);
    popUpMenu(*menu, active, position, this);
}

void BVMacChoiceImageView::menuItemHighlighted(QObject* sender)
{
    // A sender without a path changes nothing and sends nothing.
    if (const auto path = pathOfMenuItem(sender)) {
        setChoiceIndexPath(path);
        sendAction(this);
    }
}

void BVMacChoiceImageView::mouseDown(const platform::Event& event)
{
    showPopUpMenuAtPosition(convertPointFromView(event.locationInWindow(), nullptr));
}
