// The data views' visibility is settled before the children are stacked, so that data views
// shown again are laid out for the container's present size, not left at their old frames.
#include "toolkit/BVMacEmptyContainerView.h"

#include "platform/Font.h"
#include "platform/StandardColors.h"

#include <cmath>

BVMacEmptyContainerView::BVMacEmptyContainerView(const QRectF& frame)
    : BVMacContainerView(frame)
{
    emptyLabel_ = new BVMacLabel();
    emptyLabel_->setFont(platform::Font::systemFont(12));
    emptyLabel_->setTextColor(platform::StandardColors::black());
    emptyLabel_->setAlignment(platform::TextField::Alignment::Center);
    emptyLabel_->setHidden(true);
    emptyImageView_ = new platform::ImageView();
    emptyImageView_->setHidden(true);
    addSubview(emptyLabel_);
    addSubview(emptyImageView_);
}

QList<platform::View*> BVMacEmptyContainerView::dataViews() const
{
    QList<platform::View*> views;
    for (const QPointer<platform::View>& view : dataViews_) {
        if (view)
            views.append(view.data());
    }
    return views;
}

// Replaces the list only: the new views get their hidden state at the next applyLayout(), and
// views dropped from the list keep the one they had.
void BVMacEmptyContainerView::setDataViews(const QList<platform::View*>& views)
{
    dataViews_.clear();
    for (platform::View* view : views)
        dataViews_.append(view);
}

void BVMacEmptyContainerView::setShowAsEmpty(bool flag)
{
    if (flag == showAsEmpty_)
        return;
    showAsEmpty_ = flag;
    setNeedsApplyLayout();
}

bool BVMacEmptyContainerView::validForLayouting(platform::View* view) const
{
    // applyLayout() places the label itself, after the base class has stacked the other views.
    if (view == emptyLabel_)
        return false;
    return BVMacContainerView::validForLayouting(view);
}

void BVMacEmptyContainerView::applyLayout()
{
    const QList<platform::View*> data = dataViews();
    for (platform::View* view : data)
        view->setHidden(showAsEmpty_);
    // Runs before the empty state is placed, because the header's bottom edge is read from its
    // frame afterwards.
    BVMacContainerView::applyLayout();
    if (!showAsEmpty_) {
        emptyImageView_->setHidden(true);
        emptyLabel_->setHidden(true);
        return;
    }
    // Placement is computed in single precision, as the measurements it uses.
    const float width = float(bounds().width());
    const float height = float(bounds().height());
    // Without a header, or once it has been deleted (the pointer then reads null), the empty state
    // uses the full height.
    const float top = headerView_ ? float(headerView_->frame().bottom()) : 0.0f;
    const bool hasImage = emptyImageView_->hasImage();
    const QSizeF image = emptyImageView_->imageSize();
    // The spacing counts only together with an image, so a label alone is centred by its own
    // height.
    const float imageBlock = hasImage ? float(verticalSpacing_ + image.height()) : 0.0f;
    const float labelHeight = float(emptyLabel_->preferredSize().height());
    // Centres image and label as one block below the header. With height 300, header bottom 40, a
    // 64-point image, spacing 11 and a 15-point label, the block is 90 high, so y = 40 + 85 = 125
    // and the label starts at 125 + 64 + 11 = 200. Without the image, 122.5 rounds up to 123 and
    // the label starts at 163.
    const float y = top + std::ceil((height - top - (imageBlock + labelHeight)) * 0.5f);
    float labelY = y;
    if (hasImage) {
        const float x = std::floor((width - float(image.width())) * 0.5f);
        emptyImageView_->setFrame(QRectF(x, y, image.width(), image.height()));
        emptyImageView_->setHidden(false);
        labelY = float(y + image.height() + verticalSpacing_);
    } else {
        emptyImageView_->setHidden(true);
    }
    // The label spans the whole width; its centre alignment, set in the constructor, is what
    // centres the text.
    emptyLabel_->setFrame(QRectF(0, labelY, width, labelHeight));
    emptyLabel_->setHidden(false);
}

void BVMacEmptyContainerView::mouseUp(const platform::Event& event)
{
    // The release point is tested because a press that began here can end outside. The far edges
    // are exclusive: in a container 200 wide, x = 199.5 is inside and x = 200 is not.
    const QPointF location = convertPointFromView(event.locationInWindow(), nullptr);
    const double w = frame().width();
    const double h = frame().height();
    const bool inside = location.x() >= 0 && location.x() < w && location.y() >= 0
        && location.y() < h;
    // The exact count of 2 keeps a third quick click from reporting again. The report does not
    // depend on showAsEmpty_, so a double click that reaches the container counts while data is
    // shown too.
    if (inside && event.clickCount() == 2 && delegate_)
        delegate_->didDoubleClickOnEmptyContainerView(this);
}
