#include "app/BVMacStatusBar.h"

#include "platform/Font.h"
#include "platform/ImageIdentity.h"
#include "platform/ImageView.h"
#include "platform/TextField.h"
#include "toolkit/BVMacImage.h"

#include <QGuiApplication>
#include <QPalette>

#include <cmath>

BVMacStatusBar::BVMacStatusBar(const QRectF& frame) : BVMacBorderView(frame)
{
    messageLabel_ = new platform::TextField();
    messageLabel_->setBackgroundColor(Qt::transparent);
    messageLabel_->setDrawsBackground(false);
    messageLabel_->setBordered(false);
    messageLabel_->setTextColor(QGuiApplication::palette().color(QPalette::WindowText));
    messageLabel_->setEditable(false);
    messageLabel_->setAlignment(platform::TextField::Alignment::Center);
    messageLabel_->setFont(platform::Font::systemFont(11));
    addSubview(messageLabel_);
    iconView_ = new platform::ImageView();
    addSubview(iconView_);
    applyLayout();
}

void BVMacStatusBar::applyLayout()
{
    const double width = frame().width();
    const double height = frame().height();
    double labelWidth = width;
    if (!iconView_->image().isNull()) {
        const double w = iconView_->image().size().width();
        iconView_->setHidden(false);
        iconView_->setFrame(QRectF(width - w, 0, w, height));
        labelWidth = width - 2 * w;
    } else {
        iconView_->setHidden(true);
    }
    messageLabel_->setFrame(QRectF(std::round((width - labelWidth) * 0.5), 4, labelWidth, 14));
}

void BVMacStatusBar::setMessage(const QString& message)
{
    // Redrawn by the label only when the text changed.
    messageLabel_->setStringValue(message.isNull() ? QString() : message);
}

void BVMacStatusBar::setIcon(const std::shared_ptr<BVImage>& icon)
{
    const auto image = std::dynamic_pointer_cast<BVMacImage>(icon);
    const platform::Image shown = image ? image->macImage() : platform::Image();
    if (platform::isSameImage(shown, iconView_->image()))
        return;
    iconView_->setImage(shown);
    applyLayout();
    iconView_->setNeedsDisplay();
    messageLabel_->setNeedsDisplay();
}
