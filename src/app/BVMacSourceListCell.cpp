/*
 * Lays out one sidebar row: the icon at the left, the title after it and the count badge at the
 * right edge. Title and icon views exist from construction, while the badge view is made on first
 * need, so a null badge pointer counts as a hidden badge. A new icon or badge value runs the
 * layout again, because both widths decide how much room the title has; an unchanged one returns
 * early.
 */
#include "app/BVMacSourceListCell.h"

#include "app/BVMacNamedColor.h"
#include "platform/Font.h"
#include "platform/ImageIdentity.h"
#include "toolkit/BVMacBadgeLabel.h"
#include "toolkit/BVMacCellContentView.h"
#include "toolkit/BVMacImageView.h"
#include "toolkit/BVMacTextField.h"

#include <cmath>

BVMacSourceListCell::BVMacSourceListCell(const BVIndexPath& indexPath)
    : BVMacTableViewCell(indexPath)
{
    setBackgroundColor(BVMacNamedColor(QStringLiteral("SourceListBackground")));
    setSelectedBackgroundColor(BVMacNamedColor(QStringLiteral("SourceListCellSelectedBackground")));

    titleView_ = createLabelView();
    titleView_->setTextColor(BVMacNamedColor(QStringLiteral("SourceListCellTitle")));
    titleView_->setFont(platform::Font::systemFont(11));
    titleView_->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
    iconView_ = createIconView();
    contentView()->addSubview(titleView_);
    contentView()->addSubview(iconView_);
    setFirstKeyView(titleView_);
    setLastKeyView(titleView_);
}

BVMacBadgeLabel* BVMacSourceListCell::badgeLabelView() const
{
    // A badge made here starts hidden, so the row looks the same afterwards and the getter can
    // stay const for its callers.
    return badgeLabelView_ ? badgeLabelView_
                           : const_cast<BVMacSourceListCell*>(this)->makeBadgeLabelView();
}

BVMacBadgeLabel* BVMacSourceListCell::makeBadgeLabelView()
{
    badgeLabelView_ = new BVMacBadgeLabel();
    badgeLabelView_->setBadgeBackgroundColor(
        BVMacNamedColor(QStringLiteral("SourceListCellBadgeBackground")));
    badgeLabelView_->setBadgeTitleColor(
        BVMacNamedColor(QStringLiteral("SourceListCellBadgeTitle")));
    badgeLabelView_->setBadgeSelectedBackgroundColor(
        BVMacNamedColor(QStringLiteral("SourceListCellBadgeSelectedBackground")));
    badgeLabelView_->setBadgeSelectedTitleColor(
        BVMacNamedColor(QStringLiteral("SourceListCellBadgeSelectedTitle")));
    badgeLabelView_->setHidden(true);
    // setSelected reaches only a badge that exists, so one made in a row already selected has to
    // take over that state here.
    if (isSelected())
        badgeLabelView_->setSelected(true);
    contentView()->addSubview(badgeLabelView_);
    // Where the last layout put a hidden badge.
    badgeLabelView_->setFrame(badgeFrame(contentView()->frame().width(), 0));
    return badgeLabelView_;
}

void BVMacSourceListCell::setTitle(const QString& title)
{
    setTextForLabelView(title, titleView_);
}

void BVMacSourceListCell::setIcon(const platform::Image& icon)
{
    if (platform::isSameImage(iconView_->image(), icon))
        return;
    iconView_->setImage(icon);
    applyLayout();
}

void BVMacSourceListCell::setBadgeValue(const QString& value)
{
    // No badge yet is a hidden one.
    if (!badgeLabelView_ && value.isNull())
        return;
    badgeLabelView();
    // Nothing to do if the badge is hidden and stays so, or already shows this text. A badge
    // showing "3" returns here for "3", but goes on for "4", whose width may differ, and for null,
    // which hides it.
    if (badgeLabelView_->isHidden() == value.isNull()
        && (value.isNull() || badgeLabelView_->stringValue() == value))
        return;
    badgeLabelView_->setHidden(value.isNull());
    badgeLabelView_->setStringValue(value.isNull() ? QString() : value);
    applyLayout();
}

double BVMacSourceListCell::rowHeightForContentWidth(double)
{
    // The height is at least 20: an icon 16 high gives 20, one 24 high gives 28. The width plays
    // no part, since a long title is truncated and not wrapped.
    const double iconHeight = iconView_->image().isNull() ? 0 : iconView_->image().size().height();
    return iconHeight > 20 ? iconHeight + 4 : 20;
}

void BVMacSourceListCell::layoutContentView(const QRectF& contentRect)
{
    const double width = contentRect.width();
    const double height = contentRect.height();
    const QSizeF icon = iconView_->image().isNull() ? QSizeF() : iconView_->image().size();
    // Room taken by the icon and a gap of 4 after it; without an icon it is 0 and the title moves
    // left into its place.
    const double d = icon.isEmpty() ? 0 : icon.width() + 4;
    const double b
        = !badgeLabelView_ || badgeLabelView_->isHidden() ? 0 : badgeLabelView_->preferredBadgeWidth();
    iconView_->setFrame(
        QRectF(14, std::round((height - icon.height()) * 0.5), icon.width(), icon.height()));
    // In a row 200 wide with an icon 16 wide and a badge 24 wide, the title runs from 34 to 160
    // (200 - 30 - 20 - 24 = 126 wide) and the badge starts at 164, which leaves 4 between them.
    titleView_->setFrame(QRectF(d + 14, 11, width - 30 - d - b, 20));
    if (badgeLabelView_)
        badgeLabelView_->setFrame(badgeFrame(width, b));
}

QRectF BVMacSourceListCell::badgeFrame(double contentWidth, double badgeWidth)
{
    return QRectF(contentWidth - badgeWidth - 12, 10, badgeWidth, 16);
}

void BVMacSourceListCell::setSelected(bool selected)
{
    BVMacTableViewCell::setSelected(selected);
    titleView_->setTextColor(BVMacNamedColor(selected
                                                 ? QStringLiteral("SourceListCellSelectedTitle")
                                                 : QStringLiteral("SourceListCellTitle")));
    // A badge not made yet picks the selection up in makeBadgeLabelView.
    if (badgeLabelView_)
        badgeLabelView_->setSelected(selected);
}
