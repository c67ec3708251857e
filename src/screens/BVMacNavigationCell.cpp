/*
 * Builds a navigation row from two text lines, an icon and a count badge, and places them by hand.
 * The constructor creates the views once and adds them to the content view; after that the setters
 * only change what the views show. The frames come from the content width, the badge's preferred
 * width and whether the second line is empty, so layout has to run after a change of badge or
 * description for the title to fit.
 */
#include "screens/BVMacNavigationCell.h"

#include "platform/Font.h"
#include "toolkit/BVMacBadgeLabel.h"
#include "toolkit/BVMacColor.h"
#include "toolkit/BVMacImageView.h"
#include "toolkit/BVMacTextField.h"
#include "values/BVImageManager.h"

namespace {

// Loads the image once for each image manager: the static pointer remembers the last one served,
// so later cells return early, while a different manager gets the image again. A null manager
// leaves the pointer as it was, and the next cell tries again.
void registerSelectionImage()
{
    static const BVImageManager* done = nullptr;
    BVImageManager* registry = BVImageManager::instance();
    if (!registry || registry == done)
        return;
    done = registry;
    registry->loadImageWithName(QStringLiteral("selection"),
                                QStringLiteral("NavigationCellSelectionBackground"));
}

} // namespace

BVMacNavigationCell::BVMacNavigationCell(const BVIndexPath& path) : BVMacTableViewCell(path)
{
    registerSelectionImage();
    titleView_ = createLabelView();
    titleView_->setTextColor(BVMacColorNamed(QStringLiteral("ProjectsCellTitle")));
    titleView_->setFont(platform::Font::systemFont(13));
    titleView_->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
    descriptionView_ = createLabelView();
    descriptionView_->setTextColor(BVMacColorNamed(QStringLiteral("ProjectsCellDescription")));
    descriptionView_->setFont(platform::Font::systemFont(11));
    descriptionView_->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
    categoryIndicatorView_ = createIconView();
    badgeLabelView_ = new BVMacBadgeLabel();
    for (platform::View* view : std::initializer_list<platform::View*> {
             titleView_, descriptionView_, categoryIndicatorView_, badgeLabelView_})
        contentView()->addSubview(view);
    setBackgroundColor(BVMacColorNamed(QStringLiteral("ProjectsCellBackground")));
    setSelectedBackgroundColor(BVMacColorNamed(QStringLiteral("ProjectsCellSelectedBackground")));
    badgeLabelView_->setBadgeBackgroundColor(
        BVMacColorNamed(QStringLiteral("ProjectsCellBadgeBackground")));
    badgeLabelView_->setBadgeTitleColor(BVMacColorNamed(QStringLiteral("ProjectsCellBadgeTitle")));
    badgeLabelView_->setBadgeSelectedBackgroundColor(
        BVMacColorNamed(QStringLiteral("ProjectsCellBadgeSelectedBackground")));
    badgeLabelView_->setBadgeSelectedTitleColor(
        BVMacColorNamed(QStringLiteral("TasksCellBackground")));
    // Needs the badge to exist, because the override passes the state on to it.
    setSelected(false);
}

void BVMacNavigationCell::setTitle(const QString& title)
{
    setTextForLabelView(title, titleView_);
}

void BVMacNavigationCell::setDescription(const QString& description)
{
    setTextForLabelView(description, descriptionView_);
}

void BVMacNavigationCell::setBadgeText(const QString& text)
{
    badgeLabelView_->setStringValue(text);
}

void BVMacNavigationCell::setIndicatorImage(const std::shared_ptr<BVImage>& image)
{
    setImageForIconView(image, categoryIndicatorView_);
}

void BVMacNavigationCell::setSelected(bool selected)
{
    BVMacTableViewCell::setSelected(selected);
    badgeLabelView_->setSelected(selected);
}

void BVMacNavigationCell::layoutContentView(const QRectF& contentRect)
{
    BVMacTableViewCell::layoutContentView(contentRect);
    const double width = contentRect.width();
    categoryIndicatorView_->setFrame(QRectF(6, 14, 32, 32));
    const double badge = badgeLabelView_->preferredBadgeWidth();
    // A lone title sits at 19 to 39; with a description it moves up to 13, making room for the
    // second line at 31.
    const double y = descriptionView_->stringValue().isEmpty() ? 19 : 13;
    // At width 200 with a 24 wide badge the title is 128 wide and ends at 168, exactly where the
    // badge starts; the badge ends 8 before the right edge.
    titleView_->setFrame(QRectF(40, y, width - 48 - badge, 20));
    descriptionView_->setFrame(QRectF(40, 31, width - 48, 14));
    badgeLabelView_->setFrame(QRectF(width - badge - 8, 22, badge, 16));
}
