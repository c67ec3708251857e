// BVMacStatusBar: the status line at the bottom of the main window: a centred message and an
// optional icon at the right edge, above a top border.
#pragma once

#include "toolkit/BVMacBorderView.h"

#include <memory>

class BVImage;
namespace platform {
class ImageView;
class TextField;
} // namespace platform

class BVMacStatusBar : public BVMacBorderView {
public:
    explicit BVMacStatusBar(const QRectF& frame = QRectF());

    platform::TextField* messageLabel() const { return messageLabel_; }
    platform::ImageView* iconView() const { return iconView_; }

    // With an icon w wide: the icon at the right edge, the message centred between margins of w;
    // without one the message is centred over the whole width.
    void applyLayout() override;
    // Null shows nothing.
    void setMessage(const QString& message);
    // The icon's platform image; null removes it.
    void setIcon(const std::shared_ptr<BVImage>& icon);

private:
    platform::TextField* messageLabel_ = nullptr;
    platform::ImageView* iconView_ = nullptr;
};
