// A container that can swap its data views for an empty-state message: an optional image over a
// centred label, placed in the room below an optional header view.
#pragma once

#include "platform/ImageView.h"
#include "toolkit/BVMacContainerView.h"
#include "toolkit/BVMacEmptyContainerViewDelegate.h"
#include "toolkit/BVMacLabel.h"

#include <QPointer>

class BVMacEmptyContainerView : public BVMacContainerView {
public:
    // No header, no data views, vertical spacing 11, not empty, no delegate; a hidden label
    // (12-point system font, black, centred) and a hidden image view as the first subviews.
    explicit BVMacEmptyContainerView(const QRectF& frame = QRectF());

    // The views hidden while empty; they are the owner's subviews of this container, which the
    // list does not own. Views deleted meanwhile drop out of the list.
    QList<platform::View*> dataViews() const;
    void setDataViews(const QList<platform::View*>& views);
    // Switching lays the container out at once; setting the current value does nothing.
    bool showAsEmpty() const { return showAsEmpty_; }
    void setShowAsEmpty(bool flag);
    // A subview the owner added, kept visible; the empty state goes below its bottom edge.
    platform::View* headerView() const { return headerView_; }
    void setHeaderView(platform::View* view) { headerView_ = view; }
    // Owned; the owner sets their text and image.
    BVMacLabel* emptyLabel() const { return emptyLabel_; }
    platform::ImageView* emptyImageView() const { return emptyImageView_; }
    // Between the image and the label.
    double verticalSpacing() const { return verticalSpacing_; }
    void setVerticalSpacing(double spacing) { verticalSpacing_ = spacing; }
    // Weak: the owner clears it before the delegate goes away.
    BVMacEmptyContainerViewDelegate* delegate() const { return delegate_; }
    void setDelegate(BVMacEmptyContainerViewDelegate* delegate) { delegate_ = delegate; }

    // The empty label never takes part in stacking.
    bool validForLayouting(platform::View* view) const override;
    void applyLayout() override;
    // A double click inside the container tells the delegate; the event goes no further.
    void mouseUp(const platform::Event& event) override;

private:
    QPointer<platform::View> headerView_;
    QList<QPointer<platform::View>> dataViews_;
    BVMacLabel* emptyLabel_ = nullptr;
    platform::ImageView* emptyImageView_ = nullptr;
    double verticalSpacing_ = 11;
    bool showAsEmpty_ = false;
    BVMacEmptyContainerViewDelegate* delegate_ = nullptr;
};
