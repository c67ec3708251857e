#include "app/BVMacSyncedDeviceCell.h"

#include "app/BVMacNamedColor.h"
#include "platform/Font.h"
#include "toolkit/BVMacImageView.h"
#include "toolkit/BVMacTextField.h"

#include <QHash>

namespace {

const platform::Image& imageNamed(const char* name)
{
    // One table for the process; images are made on the main thread only.
    static QHash<QString, platform::Image> images;
    const QString key = QLatin1String(name);
    auto found = images.find(key);
    if (found == images.end())
        found = images.insert(key, platform::Image::named(key));
    return found.value();
}

} // namespace

BVMacSyncedDeviceCell::BVMacSyncedDeviceCell(const BVIndexPath& indexPath)
    : BVMacTableViewCell(indexPath)
{
    setSelectedBackgroundColor(
        BVMacNamedColor(QStringLiteral("TasksCellSelectedBackgroundEditable")));
    deviceIconView_ = createIconView();
    titleView_ = createLabelView();
    titleView_->setTextColor(BVMacNamedColor(QStringLiteral("TasksCellTitle")));
    titleView_->setFont(platform::Font::boldSystemFont(11));
    titleView_->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
    descriptionView_ = createLabelView();
    descriptionView_->setTextColor(BVMacNamedColor(QStringLiteral("TasksCellDescription")));
    descriptionView_->setFont(platform::Font::systemFont(11));
    descriptionView_->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
    descriptionMarkerView_ = createIconView();
    primaryIndicatorView_ = createIconView();
    for (platform::View* view : std::initializer_list<platform::View*> {
             deviceIconView_, titleView_, descriptionView_, descriptionMarkerView_,
             primaryIndicatorView_})
        contentView()->addSubview(view);
}

const platform::Image& BVMacSyncedDeviceCell::deviceImageIPhone()
{
    return imageNamed("iphone");
}

const platform::Image& BVMacSyncedDeviceCell::deviceImageIPad()
{
    return imageNamed("ipad");
}

const platform::Image& BVMacSyncedDeviceCell::deviceImageMac()
{
    return imageNamed("mac");
}

const platform::Image& BVMacSyncedDeviceCell::markerImageGreen()
{
    return imageNamed("status-green");
}

const platform::Image& BVMacSyncedDeviceCell::markerImageYellow()
{
    return imageNamed("status-orange");
}

const platform::Image& BVMacSyncedDeviceCell::markerImageRed()
{
    return imageNamed("status-red");
}

const platform::Image& BVMacSyncedDeviceCell::indicatorPrimary()
{
    return imageNamed("primary");
}

void BVMacSyncedDeviceCell::setDeviceIcon(const platform::Image& image)
{
    deviceIconView_->setImage(image);
}

void BVMacSyncedDeviceCell::setMarkerIcon(const platform::Image& image)
{
    descriptionMarkerView_->setImage(image);
    applyLayout();
}

void BVMacSyncedDeviceCell::setPrimaryIndicatorIcon(const platform::Image& image)
{
    primaryIndicatorView_->setImage(image);
}

void BVMacSyncedDeviceCell::setTitle(const QString& title)
{
    setTextForLabelView(title, titleView_);
}

void BVMacSyncedDeviceCell::setDescription(const QString& description)
{
    setTextForLabelView(description, descriptionView_);
    applyLayout();
}

void BVMacSyncedDeviceCell::layoutContentView(const QRectF& contentRect)
{
    BVMacTableViewCell::layoutContentView(contentRect);
    const double width = contentRect.width();
    const bool secondLine
        = !descriptionMarkerView_->image().isNull() || !descriptionView_->stringValue().isEmpty();
    deviceIconView_->setFrame(QRectF(8, 5, 32, 32));
    titleView_->setFrame(QRectF(40, secondLine ? 7 : 14, width - 66, 20));
    descriptionView_->setFrame(QRectF(54, 22, width - 80, 14));
    descriptionMarkerView_->setFrame(QRectF(40, 21, 16, 16));
    primaryIndicatorView_->setFrame(QRectF(width - 32, 10, 24, 24));
}
