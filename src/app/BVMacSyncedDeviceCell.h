// BVMacSyncedDeviceCell: one row of the preferences' list of devices that sync with this
// computer: the kind of device, its name, when it last synced (with a marker) and whether it is
// the cloud account's primary device.
#pragma once

#include "platform/Image.h"
#include "toolkit/BVMacTableViewCell.h"

class BVMacImageView;
class BVMacTextField;

class BVMacSyncedDeviceCell : public BVMacTableViewCell {
public:
    explicit BVMacSyncedDeviceCell(const BVIndexPath& indexPath = BVIndexPath());

    // The pictures, drawn for the application and loaded once for the process.
    static const platform::Image& deviceImageIPhone();
    static const platform::Image& deviceImageIPad();
    static const platform::Image& deviceImageMac();
    static const platform::Image& markerImageGreen();
    static const platform::Image& markerImageYellow();
    static const platform::Image& markerImageRed();
    static const platform::Image& indicatorPrimary();

    BVMacImageView* deviceIconView() const { return deviceIconView_; }
    BVMacTextField* titleView() const { return titleView_; }
    BVMacTextField* descriptionView() const { return descriptionView_; }
    BVMacImageView* descriptionMarkerView() const { return descriptionMarkerView_; }
    BVMacImageView* primaryIndicatorView() const { return primaryIndicatorView_; }

    // A null image shows none.
    void setDeviceIcon(const platform::Image& image);
    void setMarkerIcon(const platform::Image& image);
    void setPrimaryIndicatorIcon(const platform::Image& image);
    // A null text shows none.
    void setTitle(const QString& title);
    void setDescription(const QString& description);

    // The title sits higher when a marker or description shows below it, else centred.
    void layoutContentView(const QRectF& contentRect) override;

private:
    BVMacImageView* deviceIconView_ = nullptr;
    BVMacTextField* titleView_ = nullptr;
    BVMacTextField* descriptionView_ = nullptr;
    BVMacImageView* descriptionMarkerView_ = nullptr;
    BVMacImageView* primaryIndicatorView_ = nullptr;
};
