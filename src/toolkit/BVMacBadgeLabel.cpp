// The badge is a rounded rectangle with radii of 8 under a centred, single-line title.
#include "toolkit/BVMacBadgeLabel.h"

#include "platform/Font.h"
#include "platform/StandardColors.h"

#include <QPainter>

// Shows a short text on a coloured rounded badge: drawRect fills the shape and a child text field
// draws the title over it. The setters push the title colour into the field, whereas the fill is
// picked from selected_ at each draw. preferredBadgeWidth only suggests a width for the current
// text; the caller applies it through setFrame, which also places the field.
BVMacBadgeLabel::BVMacBadgeLabel(const QRectF& frame)
    : platform::View(frame)
    , badgeBackgroundColor_(QColor(151, 168, 198))
    , badgeTitleColor_(platform::StandardColors::white())
    , badgeSelectedBackgroundColor_(platform::StandardColors::white())
    , badgeSelectedTitleColor_(QColor(0, 100, 189))
{
    labelView_ = new platform::TextField();
    labelView_->setFont(platform::Font::systemFont(11));
    labelView_->setBackgroundColor(platform::StandardColors::clear());
    labelView_->setDrawsBackground(false);
    labelView_->setBordered(false);
    labelView_->setTextColor(platform::StandardColors::white());
    labelView_->setEditable(false);
    labelView_->setAlignment(platform::TextField::Alignment::Center);
    labelView_->setLineBreakMode(platform::TextField::LineBreakMode::Clipping);
    addSubview(labelView_);
}

void BVMacBadgeLabel::setStringValue(const QString& value)
{
    labelView_->setStringValue(value);
}

void BVMacBadgeLabel::setFontSize(double size)
{
    labelView_->setFont(platform::Font::systemFont(size));
}

double BVMacBadgeLabel::preferredBadgeWidth() const
{
    const qsizetype length = stringValue().length();
    if (length == 0)
        return 0;
    // One or two characters share 28, the value the formula below gives for two, so a single
    // character does not get a narrower badge. Three characters give 38.
    if (length <= 2)
        return 28;
    return 10.0 * double(length) + 8;
}

void BVMacBadgeLabel::setSelected(bool flag)
{
    // Done before the early return, so a call with an unchanged flag still gives the field the
    // colour that belongs to that state.
    labelView_->setTextColor(flag ? badgeSelectedTitleColor_ : badgeTitleColor_);
    if (selected_ == flag)
        return;
    selected_ = flag;
    // The badge's own fill follows the selection.
    setNeedsDisplay();
}

void BVMacBadgeLabel::setBadgeTitleColor(const QColor& color)
{
    badgeTitleColor_ = color;
    labelView_->setTextColor(color);
}

void BVMacBadgeLabel::setFrame(const QRectF& frame)
{
    platform::View::setFrame(frame);
    // The title is inset by 3 at each side and 1 at top and bottom: a 40 by 16 badge gets a 34 by
    // 14 field. At a width of 4 or less the field collapses to an empty rectangle.
    if (frame.width() > 4)
        labelView_->setFrame(QRectF(3, 1, frame.width() - 6, frame.height() - 2));
    else
        labelView_->setFrame(QRectF());
}

void BVMacBadgeLabel::drawRect(QPainter& painter, const QRectF&)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(selected_ ? badgeSelectedBackgroundColor_ : badgeBackgroundColor_);
    painter.drawRoundedRect(QRectF(0, 0, frame().width(), frame().height()), 8, 8);
    painter.restore();
}
