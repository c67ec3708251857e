// BVMacProgress: the view of a progress controller: an icon that can play a frame animation, a
// bold message, a smaller description, a progress bar and a button bar with one Cancel button.
// Progress controllers drive it through BVProgress; the sheet hosting it is its delegate.
#pragma once

#include "overview/BVProgress.h"
#include "screens/BVMacContextToolbarDelegate.h"
#include "toolkit/BVMacContainerView.h"

#include <memory>

class BVMacAnimatedImageView;
class BVMacContextToolbarItem;
class BVMacDetailToolbar;
class BVMacProgressDelegate;
class BVOverviewController;
class BVProgressController;
namespace platform {
class ProgressIndicator;
class TextField;
} // namespace platform

class BVMacProgress : public BVMacContainerView,
                      public BVProgress,
                      public BVMacContextToolbarDelegate {
    Q_OBJECT

public:
    // Builds the icon, the two labels, the bar and the empty button bar, and lays them out.
    explicit BVMacProgress(const QRectF& frame = QRectF());
    // Clears the controller's pointer to this view when it still points here.
    ~BVMacProgress() override;

    // BVProgress.
    void close() override;
    bool isShowing() const override;
    BVOverviewController* overviewController() const override;
    // Frames of the icon: a cycle of 0.5 s, repeated forever.
    void setActivityAnimationImages(const BVImageMap& images) override;
    void setCancelButtonEnabled(bool enabled) override;
    // Null shows empty text.
    void setDescription(const QString& description) override;
    // Null clears the icon; the text column moves with it at the next layout.
    void setIcon(const std::shared_ptr<BVImage>& icon) override;
    // The range stays 0 to 1.
    void setIndeterminate(bool indeterminate) override;
    void setMessage(const QString& message) override;
    void setValue(double value) override;
    void startActivityAnimation() override;
    void stopActivityAnimation() override;
    void startAnimation() override;
    void stopAnimation() override;

    // The controller that hears Cancel (weak). With one the bar holds the Cancel button (50
    // points high); null leaves the bar empty.
    std::shared_ptr<BVProgressController> controller() const { return controller_.lock(); }
    void setController(const std::shared_ptr<BVProgressController>& controller);
    // The controller this view was handed to (weak): its pointer to the view is cleared when the
    // view goes.
    void setOwner(const std::shared_ptr<BVProgressController>& owner) { owner_ = owner; }
    void setOverviewController(const std::shared_ptr<BVOverviewController>& controller)
    {
        overviewController_ = controller;
    }
    // Weak: the hosting sheet clears itself when it goes.
    BVMacProgressDelegate* delegate() const { return delegate_; }
    void setDelegate(BVMacProgressDelegate* delegate) { delegate_ = delegate; }

    BVMacAnimatedImageView* iconView() const { return iconView_; }
    platform::TextField* messageLabel() const { return messageLabel_; }
    platform::TextField* descriptionLabel() const { return descriptionLabel_; }
    platform::ProgressIndicator* progressIndicator() const { return progressIndicator_; }
    BVMacDetailToolbar* toolbar() const { return toolbar_; }

    // Button 0 (Cancel) tells the controller; others are ignored.
    void didSelectItemWithIndex(BVMacContextToolbar* toolbar, int64_t index) override;
    void applyLayout() override;

signals:
    // The message or the description changed.
    void textChanged();

private:
    BVMacAnimatedImageView* iconView_ = nullptr;
    platform::TextField* messageLabel_ = nullptr;
    platform::TextField* descriptionLabel_ = nullptr;
    platform::ProgressIndicator* progressIndicator_ = nullptr;
    BVMacDetailToolbar* toolbar_ = nullptr;
    std::shared_ptr<BVMacContextToolbarItem> cancelToolbarItem_;
    std::weak_ptr<BVOverviewController> overviewController_;
    std::weak_ptr<BVProgressController> controller_;
    std::weak_ptr<BVProgressController> owner_;
    BVMacProgressDelegate* delegate_ = nullptr;
};
