// BVMacIndicatorChoiceView: a choice control that shows an indicator image only while a choice
// other than the list's first item (which stands for "none") is set, or while the mouse is over
// it (a task row's repeat setting); a click pops the list's menu up.
#pragma once

#include "detail/BVMacChoiceImageView.h"

class BVMacIndicatorChoiceView : public BVMacChoiceImageView {
    Q_OBJECT

public:
    // No images, list or choice, not under the mouse.
    using BVMacChoiceImageView::BVMacChoiceImageView;

    // Null: none. Shown by the rule of updateActiveIndicatorImage.
    const std::shared_ptr<BVImage>& indicatorImage() const { return indicatorImage_; }
    void setIndicatorImage(std::shared_ptr<BVImage> image);
    const std::shared_ptr<BVImage>& highlightedIndicatorImage() const
    {
        return highlightedIndicatorImage_;
    }
    void setHighlightedIndicatorImage(std::shared_ptr<BVImage> image);
    bool mouseOver() const { return mouseOver_; }

    void setChoiceIndexPath(const std::optional<BVIndexPath>& path) override;
    // Under the mouse the highlighted image (else the normal one); otherwise the normal image
    // only while a choice other than (0, 0) is set; else none.
    void updateActiveIndicatorImage();

    // After a pick the mouse counts as outside.
    void menuItemHighlighted(QObject* sender) override;

    // Entering counts only while the window is active; leaving always does.
    void mouseEntered(const platform::Event& event) override;
    void mouseExited(const platform::Event& event) override;

private:
    std::shared_ptr<BVImage> indicatorImage_;
    std::shared_ptr<BVImage> highlightedIndicatorImage_;
    bool mouseOver_ = false;
};
