// Vertical centring takes the ceiling of half the free height, so odd leftovers go below.
#include "toolkit/BVMacTextChoiceField.h"

#include "platform/StandardColors.h"

#include <cmath>

BVMacTextChoiceField::BVMacTextChoiceField(const QRectF& frame)
    : platform::View(frame)
    , iconView_(new BVMacImageView())
    , textField_(new platform::TextField(QRectF(QPointF(0, 0), frame.size())))
{
    addSubview(iconView_);
    textField_->setBackgroundColor(platform::StandardColors::clear());
    textField_->setDrawsBackground(false);
    textField_->setBordered(false);
    textField_->setTextColor(platform::StandardColors::black());
    textField_->setEditable(false);
    textField_->setAlignment(platform::TextField::Alignment::Left);
    textField_->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
    textField_->setStringValue(QLatin1String(""));
    addSubview(textField_);
}

void BVMacTextChoiceField::setChoiceIndexPath(const std::optional<BVIndexPath>& path)
{
    choiceIndexPath_ = path;
    if (!choiceSet_)
        return;
    textField_->setStringValue(path ? choiceSet_->titleForItemAtIndexPath(path) : QString());
    setNeedsDisplay();
}

QSizeF BVMacTextChoiceField::preferredSizeForLabelView(const platform::TextField& label,
                                                       double availableWidth)
{
    const double border = label.isBordered() ? 4 : 0;
    const QString text = label.stringValue();
    if (text.isEmpty())
        return QSizeF(4, border);
    const QSizeF measured = label.boundingSizeOfText(text, availableWidth - 4);
    return QSizeF(std::ceil(measured.width() + 4), std::ceil(measured.height() + border));
}

QSizeF BVMacTextChoiceField::preferredSizeForWidth(double width) const
{
    double iconWidth = 0;
    double iconHeight = 0;
    if (iconView_->hasImage() && choiceIndexPath_) {
        iconWidth = iconView_->imageSize().width() + gap_;
        iconHeight = iconView_->imageSize().height();
    }
    const QSizeF text = preferredSizeForLabelView(*textField_, width - iconWidth);
    const double total = choiceIndexPath_ ? iconWidth + text.width() + left_ + right_ : 0;
    return QSizeF(total, std::max(text.height(), iconHeight));
}

void BVMacTextChoiceField::applyLayout()
{
    const double height = frame().height();
    double x = left_;
    const double end = frame().width() - right_;
    if (iconView_->hasImage() && choiceIndexPath_) {
        const QSizeF icon = iconView_->imageSize();
        iconView_->setFrame(QRectF(x, std::ceil((height - icon.height()) / 2), icon.width(),
                                   icon.height()));
        iconView_->setHidden(false);
        x += icon.width() + gap_;
    } else {
        iconView_->setHidden(true);
    }
    const double textHeight = preferredSizeForLabelView(*textField_, end - x).height();
    textField_->setFrame(QRectF(x, std::ceil((height - textHeight) / 2), std::max(0.0, end - x),
                                textHeight));
}

void BVMacTextChoiceField::setFrameSize(const QSizeF& size)
{
    View::setFrameSize(size);
    applyLayout();
}
