/*
 * Builds a table row from an icon and two single-style labels placed at fixed positions in the
 * cell's content view. The constructor creates and styles the three views once, the setters
 * replace their contents, and layoutContentView sets their frames from the content width. Text
 * that does not fit is cut at the tail, so a long title or description does not change the row's
 * layout.
 */
#include "screens/BVMacChecklistCell.h"

#include "platform/Font.h"
#include "toolkit/BVMacColor.h"
#include "toolkit/BVMacImageView.h"
#include "toolkit/BVMacTextField.h"

BVMacChecklistCell::BVMacChecklistCell(const BVIndexPath& path) : BVMacTableViewCell(path)
{
    setSelectedBackgroundColor(
        BVMacColorNamed(QStringLiteral("TasksCellSelectedBackgroundEditable")));
    iconView_ = createIconView();
    iconView_->setImage(checklistImage());
    titleView_ = createLabelView();
    titleView_->setTextColor(BVMacColorNamed(QStringLiteral("TasksCellTitle")));
    titleView_->setFont(platform::Font::boldSystemFont(11));
    titleView_->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
    descriptionView_ = createLabelView();
    descriptionView_->setTextColor(BVMacColorNamed(QStringLiteral("TasksCellDescription")));
    descriptionView_->setFont(platform::Font::systemFont(11));
    descriptionView_->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
    for (platform::View* view :
         std::initializer_list<platform::View*> {iconView_, titleView_, descriptionView_})
        contentView()->addSubview(view);
}

platform::Image BVMacChecklistCell::checklistImage()
{
    // The static is initialised on the first call and shared by every later cell, so making many
    // rows does not look the image up again.
    static const platform::Image image = platform::Image::named(QStringLiteral("icon-checklist"));
    return image;
}

void BVMacChecklistCell::setIcon(const platform::Image& image)
{
    iconView_->setImage(image);
}

void BVMacChecklistCell::setTitle(const QString& title)
{
    setTextForLabelView(title, titleView_);
}

void BVMacChecklistCell::setDescription(const QString& description)
{
    setTextForLabelView(description, descriptionView_);
}

void BVMacChecklistCell::layoutContentView(const QRectF& contentRect)
{
    BVMacTableViewCell::layoutContentView(contentRect);
    const double width = contentRect.width();
    iconView_->setFrame(QRectF(8, 5, 32, 32));
    // Both labels start at the icon's right edge, 8 + 32 = 40. The title stops 26 points before
    // the right edge and the description 40: at a width of 300 they end at 274 and 260.
    titleView_->setFrame(QRectF(40, 7, width - 66, 20));
    descriptionView_->setFrame(QRectF(40, 22, width - 80, 14));
}
