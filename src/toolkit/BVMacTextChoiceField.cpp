// Vertical centring takes the ceiling of half the free height, so odd leftovers go below.
#include "toolkit/BVMacTextChoiceField.h"

#include "platform/KeyMap.h"
#include "platform/StandardColors.h"
#include "platform/Window.h"

#include <cmath>

// Shows a line of text with an optional icon and turns a click into a choice from a pop-up menu.
// The hidden text field stores the string, font, colour and frame, and drawRect paints through it,
// so the setters ask this view for the redraw. A pick runs from menuItemHighlighted through
// setChoiceIndexPath to the action. Measuring and placing share showsIcon and
// preferredSizeForLabelView, which keeps them in step. The setters for text, font, insets and gap
// leave the frames alone until applyLayout runs, as it does on a resize.
BVMacTextChoiceField::BVMacTextChoiceField(const QRectF& frame)
    : platform::View(frame)
    , textField_(new platform::TextField(QRectF(QPointF(0, 0), frame.size())))
{
    textField_->setBackgroundColor(platform::StandardColors::clear());
    textField_->setDrawsBackground(false);
    textField_->setBordered(false);
    textField_->setTextColor(platform::StandardColors::black());
    textField_->setEditable(false);
    textField_->setAlignment(platform::TextField::Alignment::Left);
    textField_->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
    textField_->setStringValue(QLatin1String(""));
    textField_->setHidden(true);
    addSubview(textField_);
    normalTextColor_ = textField_->textColor();
    setCursor(Qt::PointingHandCursor);
}

BVMacImageView* BVMacTextChoiceField::iconView() const
{
    if (!iconView_) {
        auto* self = const_cast<BVMacTextChoiceField*>(this);
        // The pointer is set before the layout runs, because applyLayout reads iconView_ to place
        // the view or, without an image or a choice, to hide it.
        self->iconView_ = new BVMacImageView();
        self->addSubview(iconView_, Ordering::Below, textField_);
        self->applyLayout();
    }
    return iconView_;
}

bool BVMacTextChoiceField::showsIcon() const
{
    return iconView_ && iconView_->hasImage() && choiceIndexPath();
}

void BVMacTextChoiceField::setChoiceIndexPath(const std::optional<BVIndexPath>& path)
{
    storeChoiceIndexPath(path);
    // The path is stored even when there is no list to look a title up in; the text then stays as
    // it was.
    if (!choiceSet())
        return;
    textField_->setStringValue(path ? choiceSet()->titleForItemAtIndexPath(path) : QString());
    setNeedsDisplay();
}

void BVMacTextChoiceField::setFont(const QFont& font)
{
    textField_->setFont(font);
    setNeedsDisplay();
}

void BVMacTextChoiceField::setStringValue(const QString& text)
{
    textField_->setStringValue(text);
    setNeedsDisplay();
}

QSizeF BVMacTextChoiceField::preferredSizeForLabelView(const platform::TextField& label,
                                                       double availableWidth)
{
    const double border = label.isBordered() ? 4 : 0;
    const QString text = label.stringValue();
    if (text.isEmpty())
        return QSizeF(4, border);
    // Four points of the width are held back for measuring and added again afterwards. With 100
    // available the text is measured within 96, and a result of 50.3 by 14.2 becomes 55 by 15
    // without a border and 55 by 19 with one.
    const QSizeF measured = label.boundingSizeOfText(text, availableWidth - 4);
    return QSizeF(std::ceil(measured.width() + 4), std::ceil(measured.height() + border));
}

QSizeF BVMacTextChoiceField::preferredSizeForWidth(double width) const
{
    double iconWidth = 0;
    double iconHeight = 0;
    if (showsIcon()) {
        iconWidth = iconView_->imageSize().width() + gap_;
        iconHeight = iconView_->imageSize().height();
    }
    const QSizeF text = preferredSizeForLabelView(*textField_, width - iconWidth);
    // With an icon 16 wide, gap 2, insets of 3 and 5 and a text width of 40, the total is 18 + 40
    // + 3 + 5 = 66. Without a choice the width is 0, yet the height still counts the text.
    const double total = choiceIndexPath() ? iconWidth + text.width() + left_ + right_ : 0;
    return QSizeF(total, std::max(text.height(), iconHeight));
}

void BVMacTextChoiceField::applyLayout()
{
    const double height = frame().height();
    double x = left_;
    const double end = frame().width() - right_;
    if (showsIcon()) {
        const QSizeF icon = iconView_->imageSize();
        iconView_->setFrame(QRectF(x, std::ceil((height - icon.height()) / 2), icon.width(),
                                   icon.height()));
        iconView_->setHidden(false);
        x += icon.width() + gap_;
    } else if (iconView_) {
        iconView_->setHidden(true);
    }
    // The text is measured in the width left after the icon, then centred: a field height of 20
    // and a text height of 15 give ceil(2.5) = 3 below and 2 above. The frame width is held at 0
    // when insets and icon use up the whole field.
    const double textHeight = preferredSizeForLabelView(*textField_, end - x).height();
    textField_->setFrame(QRectF(x, std::ceil((height - textHeight) / 2), std::max(0.0, end - x),
                                textHeight));
}

void BVMacTextChoiceField::setFrameSize(const QSizeF& size)
{
    // The base class goes first, since applyLayout reads the new size from frame().
    View::setFrameSize(size);
    applyLayout();
}

void BVMacTextChoiceField::setTextColor(const QColor& color)
{
    normalTextColor_ = color;
    textField_->setTextColor(color);
    setNeedsDisplay();
}

std::shared_ptr<platform::Menu> BVMacTextChoiceField::createPopUpMenuWithActiveMenuItem(
    std::shared_ptr<platform::MenuItem>* activeMenuItem)
{
    return createPopUpMenu(iconMap(), activeMenuItem, this,
                           platform::action(&BVMacTextChoiceField::menuItemHighlighted));
}

void BVMacTextChoiceField::showPopUpMenuAtPosition(const QPointF& position)
{
    std::shared_ptr<platform::MenuItem> active;
    const auto menu = createPopUpMenuWithActiveMenuItem(&active);
    popUpMenu(*menu, active, position, this);
}

void BVMacTextChoiceField::menuItemHighlighted(QObject* sender)
{
    const auto path = pathOfMenuItem(sender);
    if (!path)
        return;
    // The choice is stored before the action goes out, so the target can read the new one.
    setChoiceIndexPath(path);
    sendAction(this);
    if (mouseOver_)
        hideMouseOver();
}

void BVMacTextChoiceField::mouseDown(const platform::Event& event)
{
    if (delegate_ && (event.modifierFlags() & platform::CommandKeyMask)) {
        delegate_->textChoiceFieldDidSelectNavigation(this);
        return;
    }
    showPopUpMenuAtPosition(convertPointFromView(event.locationInWindow(), nullptr));
}

void BVMacTextChoiceField::mouseEntered(const platform::Event&)
{
    if (window() && window()->isActiveWindow())
        showMouseOver();
}

void BVMacTextChoiceField::mouseExited(const platform::Event&)
{
    hideMouseOver();
}

void BVMacTextChoiceField::showMouseOver()
{
    mouseOver_ = true;
    if (mouseOverTextColor_.isValid())
        textField_->setTextColor(mouseOverTextColor_);
    if (mouseOverTextColor_.isValid() || !mouseOverBackgroundImage_.isNull())
        setNeedsDisplay();
}

void BVMacTextChoiceField::hideMouseOver()
{
    mouseOver_ = false;
    // The normal colour comes back only if a hover colour is set, the one case in which
    // showMouseOver replaces it.
    if (mouseOverTextColor_.isValid())
        textField_->setTextColor(normalTextColor_);
    if (mouseOverTextColor_.isValid() || !mouseOverBackgroundImage_.isNull())
        setNeedsDisplay();
}

void BVMacTextChoiceField::drawRect(QPainter& painter, const QRectF&)
{
    if (!backgroundImage_.isNull()) {
        const platform::Image& skin =
            mouseOver_ && !mouseOverBackgroundImage_.isNull() ? mouseOverBackgroundImage_
                                                               : backgroundImage_;
        skin.drawScaled(painter, bounds());
    }
    // Where the text field's widget lies, clipped to it, as it would paint itself there.
    const QRect place = textField_->geometry();
    if (place.isEmpty())
        return;
    painter.save();
    // The painter moves to the text field's corner before the clip is set, so the clip counts in
    // the text field's own coordinates; intersecting keeps any clip already in force.
    painter.translate(QPointF(place.topLeft()) + boundsOrigin());
    painter.setClipRect(QRect(QPoint(0, 0), place.size()), Qt::IntersectClip);
    textField_->drawRect(painter, textField_->bounds());
    painter.restore();
}
