/*
 * Builds a push button from a background painted in drawRect and two subviews, a title label and
 * an image view. The setters hand a value to the base class first and then copy the result into
 * the subview, so both sides change together. Placement comes from applyLayout, which the
 * constructor and setFrameSize run.
 */
#include "toolkit/BVMacCustomButton.h"

#include "platform/Font.h"
#include "platform/StandardColors.h"
#include "toolkit/BVMacImage.h"

#include <algorithm>
#include <cmath>

BVMacCustomButton::BVMacCustomButton(const QRectF& frame)
    : Button(frame)
    , titleLabel_(new platform::TextField(QRectF(QPointF(0, 0), frame.size())))
    , imageView_(new platform::ImageView())
{
    titleLabel_->setBackgroundColor(platform::StandardColors::clear());
    titleLabel_->setDrawsBackground(false);
    titleLabel_->setBordered(false);
    titleLabel_->setTextColor(platform::StandardColors::black());
    titleLabel_->setFont(platform::Font::systemFont(11));
    titleLabel_->setEditable(false);
    titleLabel_->setAlignment(platform::TextField::Alignment::Center);
    titleLabel_->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
    addSubview(titleLabel_);
    addSubview(imageView_);
    applyLayout();
}

bool BVMacCustomButton::becomeFirstResponder()
{
    // With access off the base class is not asked at all, so none of its focus handling runs.
    return allowsKeyboardAccess_ && Button::becomeFirstResponder();
}

void BVMacCustomButton::setTitle(const QString& title)
{
    Button::setTitle(title);
    titleLabel_->setStringValue(title.isNull() ? QString(QLatin1String("")) : title);
}

void BVMacCustomButton::setImage(const platform::Image& image)
{
    Button::setImage(image);
    // Asked after the base holds the new image, so a pressed button keeps showing its alternate
    // one.
    imageView_->setImage(displayedImage());
}

void BVMacCustomButton::setAlternateImage(const platform::Image& image)
{
    Button::setAlternateImage(image);
    imageView_->setImage(displayedImage());
}

void BVMacCustomButton::setHighlighted(bool flag)
{
    Button::setHighlighted(flag);
    imageView_->setImage(displayedImage());
}

platform::Image BVMacCustomButton::activeImage() const
{
    return isHighlighted() && !customSelectedImage_.isNull() ? customSelectedImage_
                                                             : customImage_;
}

QSizeF BVMacCustomButton::preferredSizeForWidth(double width, const platform::TextField& label)
{
    if (label.stringValue().isEmpty())
        return QSizeF(0, 0);
    const QSizeF size = label.boundingSizeOfText(label.stringValue(), width);
    // Rounding up keeps fractions from clipping the text: 40.2 by 13.5 gives 41 by 14. The cast to
    // float first drops tiny excesses, so 14.00000001 stays 14.
    return QSizeF(std::ceil(float(size.width())), std::ceil(float(size.height())));
}

QSizeF BVMacCustomButton::preferredSize() const
{
    // The huge width keeps a long title from wrapping, so this is its width on one line.
    const double title = preferredSizeForWidth(10000000, *titleLabel_).width();
    return QSizeF(std::max(title, imageView_->imageSize().width()), 26);
}

void BVMacCustomButton::setFrameSize(const QSizeF& size)
{
    // The base resizes first because applyLayout reads bounds().
    Button::setFrameSize(size);
    applyLayout();
}

void BVMacCustomButton::applyLayout()
{
    const double w = bounds().width();
    const double h = bounds().height();
    const double l = preferredSizeForWidth(w, *titleLabel_).height();
    // Rounded to whole points: height 26 with text 13 high gives 6.5, so y is 7. Text taller than
    // the button gets a negative y and overhangs at both ends.
    titleLabel_->setFrame(QRectF(0, std::round(float((h - l) * 0.5)), w, l));
    imageView_->setFrame(QRectF(0, 0, w, h));
}

void BVMacCustomButton::drawScale9Image(QPainter& painter, const platform::Image& image) const
{
    const QSizeF size = image.size();
    // The stretchable centre is what 10-point edges leave: a 30 by 26 skin has a centre of 10 by
    // 6. A skin therefore needs more than 20 points each way.
    BVMacImage::drawScale9Image(painter, image,
                                QRectF(10, 10, size.width() - 20, size.height() - 20),
                                QRectF(QPointF(0, 0), bounds().size()));
}

void BVMacCustomButton::drawRect(QPainter& painter, const QRectF&)
{
    if (!drawsBackground_)
        return;
    const platform::Image skin = activeImage();
    if (!skin.isNull())
        drawScale9Image(painter, skin);
    else
        drawBezel(painter, false);
}
