/*
 * Keeps one button on by tracking it in activeToggleButton_. A press and setActiveItemIndex both
 * go through makeActive, which switches the old button off before the new one on; only a press
 * then continues to the base class.
 */
#include "screens/BVMacToggleToolbar.h"

#include "platform/Font.h"

namespace {
constexpr double ToggleWidth = 59;
constexpr double ToggleHeight = 26;
} // namespace

BVMacToggleToolbar::BVMacToggleToolbar(const QRectF& frame)
    : BVMacContextToolbar(frame)
    , titleFont_(platform::Font::systemFont(11))
    , titleNormalColor_(Qt::black)
    , titleHighlightedColor_(Qt::white)
{
    setLeft(0);
    setRight(0);
    setHeight(ToggleHeight);
}

QSizeF BVMacToggleToolbar::preferredSize() const
{
    // Three buttons give 177. An empty toolbar gives 0, which BVMacTitleBar takes as the sign to
    // hide it.
    return QSizeF(subviews().size() * ToggleWidth, height());
}

int32_t BVMacToggleToolbar::flexible() const
{
    return Fixed;
}

void BVMacToggleToolbar::addItem(const std::shared_ptr<BVMacContextToolbarItem>& item)
{
    if (!item)
        return;
    item->setWidth(ToggleWidth);
    item->setHeight(ToggleHeight);
    BVMacContextToolbar::addItem(item);
}

BVMacContextToolbarButton* BVMacToggleToolbar::createToolbarButton(const QRectF& frame,
                                                                   uint32_t type)
{
    auto* button = new BVMacToggleToolbarButton(frame, type);
    button->titleView()->setFont(titleFont_);
    button->setTitleNormalColor(titleNormalColor_);
    button->setTitleHighlightedColor(titleHighlightedColor_);
    if (!activeToggleButton_) {
        button->setState(1);
        // Has to follow setState, since the title colour is picked from the state.
        button->updateTitleColor();
        activeToggleButton_ = button;
    } else {
        button->updateTitleColor();
    }
    return button;
}

void BVMacToggleToolbar::removeAllItems()
{
    BVMacContextToolbar::removeAllItems();
    // A QPointer clears itself only once its object is destroyed. The explicit reset also covers a
    // button that is removed but still alive, so the next one made is switched on.
    activeToggleButton_ = nullptr;
}

void BVMacToggleToolbar::makeActive(BVMacToggleToolbarButton* button)
{
    // Pressing the button that is already active skips the switching off.
    if (activeToggleButton_ && activeToggleButton_ != button) {
        activeToggleButton_->setState(0);
        activeToggleButton_->updateTitleColor();
    }
    activeToggleButton_ = button;
    if (button) {
        button->setState(1);
        button->updateTitleColor();
    }
}

void BVMacToggleToolbar::setActiveItemIndex(int64_t index)
{
    if (index < 0 || index >= countItems())
        return;
    // If the cast yields null, makeActive switches the current button off and leaves none active.
    makeActive(qobject_cast<BVMacToggleToolbarButton*>(buttonAtIndex(index)));
}

void BVMacToggleToolbar::itemButtonPressed(BVMacContextToolbarButton* button)
{
    makeActive(qobject_cast<BVMacToggleToolbarButton*>(button));
    BVMacContextToolbar::itemButtonPressed(button);
}

void BVMacToggleToolbar::setTitleHighlightedColor(const QColor& color)
{
    titleHighlightedColor_ = color;
    for (View* view : subviews())
        if (auto* button = qobject_cast<BVMacToggleToolbarButton*>(view))
            button->setTitleHighlightedColor(color);
}
