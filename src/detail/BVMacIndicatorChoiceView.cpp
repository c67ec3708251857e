/*
 * Decides when the indicator image is visible: a new choice and mouse moves over the view change
 * the state, then updateActiveIndicatorImage picks the image from it. The image setters only
 * store, so a new image appears at the next such update.
 */
#include "detail/BVMacIndicatorChoiceView.h"

#include "platform/Window.h"
#include "toolkit/BVMacImage.h"

void BVMacIndicatorChoiceView::setIndicatorImage(std::shared_ptr<BVImage> image)
{
    indicatorImage_ = std::move(image);
}

void BVMacIndicatorChoiceView::setHighlightedIndicatorImage(std::shared_ptr<BVImage> image)
{
    highlightedIndicatorImage_ = std::move(image);
}

void BVMacIndicatorChoiceView::setChoiceIndexPath(const std::optional<BVIndexPath>& path)
{
    storeChoiceIndexPath(path);
    updateActiveIndicatorImage();
}

void BVMacIndicatorChoiceView::updateActiveIndicatorImage()
{
    std::shared_ptr<BVImage> shown;
    if (mouseOver_) {
        shown = highlightedIndicatorImage_ ? highlightedIndicatorImage_ : indicatorImage_;
    } else {
        const auto& path = choiceIndexPath();
        // Path (0, 0) shows nothing, while (0, 2) or (1, 0) shows the normal image.
        if (path && !(path->section() == 0 && path->row() == 0))
            shown = indicatorImage_;
    }
    setImage(BVMacImageOf(shown));
}

void BVMacIndicatorChoiceView::menuItemHighlighted(QObject* sender)
{
    // Cleared before the base class handles the item, so a redraw it causes follows the choice,
    // not the hover.
    if (pathOfMenuItem(sender))
        mouseOver_ = false;
    BVMacChoiceImageView::menuItemHighlighted(sender);
}

void BVMacIndicatorChoiceView::mouseEntered(const platform::Event&)
{
    if (!window() || !window()->isActiveWindow())
        return;
    mouseOver_ = true;
    updateActiveIndicatorImage();
}

void BVMacIndicatorChoiceView::mouseExited(const platform::Event&)
{
    mouseOver_ = false;
    updateActiveIndicatorImage();
}
