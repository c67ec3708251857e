// The gradient runs from the alternative colour at the bottom edge to the background colour at
// the top, a lighter top over a darker bottom.
#include "toolkit/BVMacSectionHeaderView.h"

#include "platform/Font.h"
#include "platform/StandardColors.h"

#include <QLinearGradient>
#include <QPainter>

BVMacSectionHeaderView::BVMacSectionHeaderView(const QRectF& frame)
    : platform::View(frame)
    , backgroundColor_(platform::StandardColors::lightGray())
    , backgroundAlternativeColor_(platform::StandardColors::gray())
    , textColor_(platform::StandardColors::white())
    , borderColor_(platform::StandardColors::gray())
    , borderAlternativeColor_(platform::StandardColors::lightGray())
{
    labelView_ = new platform::TextField(frame);
    labelView_->setFont(platform::Font::boldSystemFont(11));
    labelView_->setBackgroundColor(platform::StandardColors::clear());
    labelView_->setDrawsBackground(false);
    labelView_->setBordered(false);
    labelView_->setTextColor(textColor_);
    labelView_->setEditable(false);
    labelView_->setAlignment(platform::TextField::Alignment::Left);
    addSubview(labelView_);
    // The title is created with the header's frame; place it inside the header straight away
    // rather than wait for the first size change.
    applyLayout();
}

void BVMacSectionHeaderView::setTitle(const QString& title)
{
    labelView_->setStringValue(title);
}

void BVMacSectionHeaderView::setTextColor(const QColor& color)
{
    textColor_ = color;
    labelView_->setTextColor(color);
}

void BVMacSectionHeaderView::setFrameSize(const QSizeF& size)
{
    platform::View::setFrameSize(size);
    applyLayout();
}

void BVMacSectionHeaderView::applyLayout()
{
    const QRectF all = bounds();
    labelView_->setFrame(QRectF(6, 5, all.width() - 12, all.height() - 8));
}

void BVMacSectionHeaderView::drawRect(QPainter& painter, const QRectF&)
{
    const double w = frame().width();
    const double h = frame().height();
    if (backgroundColor_.isValid()) {
        if (backgroundAlternativeColor_.isValid()) {
            QLinearGradient gradient(QPointF(0, h), QPointF(0, 0));
            gradient.setColorAt(0, backgroundAlternativeColor_);
            gradient.setColorAt(1, backgroundColor_);
            painter.fillRect(QRectF(0, 0, w, h), gradient);
        } else {
            painter.fillRect(QRectF(0, 0, w, h), backgroundColor_);
        }
    }
    if (borderAlternativeColor_.isValid())
        painter.fillRect(QRectF(0, h - 1, w, 1), borderAlternativeColor_);
}
