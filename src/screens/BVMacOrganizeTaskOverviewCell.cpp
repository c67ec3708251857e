// BVMacOrganizeTaskOverviewCell: the note's images and the layout of its few controls.
#include "screens/BVMacOrganizeTaskOverviewCell.h"

#include "detail/BVMacIndicatorChoiceView.h"
#include "detail/BVMacIndicatorTimeView.h"
#include "model/BVTask.h"
#include "platform/Image.h"
#include "toolkit/BVMacDateField.h"
#include "toolkit/BVMacImage.h"
#include "detail/BVMacImageChoiceView.h"
#include "toolkit/BVMacImageToggleView.h"
#include "toolkit/BVMacImageView.h"
#include "toolkit/BVMacScalableImage.h"
#include "toolkit/BVMacScalableImageView.h"
#include "toolkit/BVMacTextChoiceField.h"
#include "toolkit/BVMacTextField.h"

#include <algorithm>

namespace {

// The note images stretch only through this band, so corners, shadow and strip keep their size.
const QRectF kCenterRect(30, 25, 452, 2);

std::shared_ptr<BVMacScalableImage> makeNoteImage(const QString& name)
{
    return std::make_shared<BVMacScalableImage>(name, platform::Image::named(name), kCenterRect);
}

const char* const kNoteColours[] = {"postit-red", "postit-orange", "postit", "postit-green",
                                    "postit-blue"};

std::vector<std::shared_ptr<BVMacScalableImage>> noteImages(bool alternate)
{
    std::vector<std::shared_ptr<BVMacScalableImage>> images;
    for (int64_t index = 0; index < 5; ++index)
        images.push_back(BVMacOrganizeTaskOverviewCell::noteImage(index, alternate));
    return images;
}

QString noteImageName(size_t colour, bool alternate)
{
    return QLatin1String(kNoteColours[colour]) + QLatin1String(alternate ? "-alternate" : "");
}

QString selectedNoteImageName(bool alternate)
{
    return alternate ? QStringLiteral("postit-alternate-selected")
                     : QStringLiteral("postit-selected");
}

} // namespace

const std::shared_ptr<BVMacScalableImage>& BVMacOrganizeTaskOverviewCell::noteImage(int64_t index,
                                                                                    bool alternate)
{
    // Each colour is made when a note first shows it: Organize never shows the plain notes,
    // the Calendar never the ones with the strip, and a board seldom shows every priority.
    static std::shared_ptr<BVMacScalableImage> images[2][5];
    const size_t colour = size_t(std::clamp<int64_t>(index, 0, 4));
    std::shared_ptr<BVMacScalableImage>& image = images[alternate ? 1 : 0][colour];
    if (!image)
        image = makeNoteImage(noteImageName(colour, alternate));
    return image;
}

QStringList BVMacOrganizeTaskOverviewCell::noteImageNames()
{
    QStringList names;
    for (const bool alternate : {false, true}) {
        names.append(selectedNoteImageName(alternate));
        for (size_t colour = 0; colour < std::size(kNoteColours); ++colour)
            names.append(noteImageName(colour, alternate));
    }
    return names;
}

const std::vector<std::shared_ptr<BVMacScalableImage>>&
BVMacOrganizeTaskOverviewCell::backgroundImages()
{
    static const auto images = noteImages(false);
    return images;
}

const std::vector<std::shared_ptr<BVMacScalableImage>>&
BVMacOrganizeTaskOverviewCell::alternateBackgroundImages()
{
    static const auto images = noteImages(true);
    return images;
}

const std::shared_ptr<BVMacScalableImage>&
BVMacOrganizeTaskOverviewCell::selectedBackgroundImage(bool alternate)
{
    if (alternate) {
        static const auto withSidebar = makeNoteImage(selectedNoteImageName(true));
        return withSidebar;
    }
    static const auto plain = makeNoteImage(selectedNoteImageName(false));
    return plain;
}

BVMacOrganizeTaskOverviewCell::BVMacOrganizeTaskOverviewCell(const BVIndexPath& path,
                                                             bool statusAccessoryShown, bool)
    : BVMacTaskOverviewCell(path, statusAccessoryShown, false, true, new BVMacScalableImageView()),
      noteView_(static_cast<BVMacScalableImageView*>(backgroundView()))
{
    BVMacOrganizeTaskOverviewCell::applyKindFlags();
    // Every note shows its project line: built with the note, not on its first layout.
    projectChoiceView();
    titleView()->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
    titleView()->setNextKeyView(nullptr);
    hideRowControls();
    adjustBackgroundViewImage();
}

void BVMacOrganizeTaskOverviewCell::applyKindFlags()
{
    BVMacTaskOverviewCell::applyKindFlags();
    hideProjectChoiceView_ = false;
    // Flag and category sit on the sidebar strip; without it the note shows neither.
    hideFlagView_ = !sidebarEnabled_;
    hideCategoryChoiceView_ = !sidebarEnabled_;
    hideDueView_ = true;
    hidePriorityView_ = true;
    hideAssignedToNameView_ = true;
    hideDescriptionView_ = true;
}

void BVMacOrganizeTaskOverviewCell::hideRowControls()
{
    // Those not built stay unbuilt: a note never shows them.
    for (platform::View* control : std::initializer_list<platform::View*>{
             builtDueView(), builtRepeatIndicatorView(), builtReminderIndicatorView(),
             builtDescriptionView(), builtPriorityView(), builtAssignedToNameView(),
             builtIndicatorNotesView()}) {
        if (!control)
            continue;
        control->setHidden(true);
        control->setFrame(QRectF());
    }
}

void BVMacOrganizeTaskOverviewCell::setBackgroundIndex(int64_t index)
{
    // Priorities run 0 to 4; anything else is shown as the least urgent.
    backgroundIndex_ = index >= 0 && index <= 4 ? index : 4;
}

void BVMacOrganizeTaskOverviewCell::setSidebarEnabled(bool enabled)
{
    if (sidebarEnabled_ == enabled)
        return;
    sidebarEnabled_ = enabled;
    hideFlagView_ = !enabled;
    hideCategoryChoiceView_ = !enabled;
    adjustBackgroundViewImage();
    if (!frame().isEmpty())
        setNeedsApplyLayout();
}

const std::shared_ptr<BVMacScalableImage>& BVMacOrganizeTaskOverviewCell::backgroundImage() const
{
    if (isSelected())
        return selectedBackgroundImage(sidebarEnabled_);
    return noteImage(backgroundIndex_, sidebarEnabled_);
}

void BVMacOrganizeTaskOverviewCell::adjustBackgroundViewImage()
{
    noteView_->setScalableImage(backgroundImage());
}

void BVMacOrganizeTaskOverviewCell::prepareForReuse()
{
    BVMacTaskOverviewCell::prepareForReuse();
    projectChoiceView()->setHidden(false);
    backgroundIndex_ = 2;
    adjustBackgroundViewImage();
}

void BVMacOrganizeTaskOverviewCell::setStatus(int64_t status)
{
    if (status < 0 || status > 6) {
        setImageForIconView(nullptr, statusView());
        return;
    }
    BVMacTaskOverviewCell::setStatus(status);
}

void BVMacOrganizeTaskOverviewCell::enableOverdueOverlayView(bool enable)
{
    setOverlayImage(enable ? BVMacImage::imageNamed(QStringLiteral("overdue-small")) : nullptr);
}

void BVMacOrganizeTaskOverviewCell::configureWithTask(const std::shared_ptr<BVTask>& task)
{
    BVMacTaskOverviewCell::configureWithTask(task);
    if (!task)
        return;
    // The row's other controls never show on a note.
    hideRowControls();
    setBackgroundIndex(task->priority() < 0 ? 2 : task->priority());
    adjustBackgroundViewImage();
}

void BVMacOrganizeTaskOverviewCell::setSelected(bool selected)
{
    BVMacTaskOverviewCell::setSelected(selected);
    adjustBackgroundViewImage();
}

void BVMacOrganizeTaskOverviewCell::layoutContentView(const QRectF& contentRect)
{
    BVMacTableViewCell::layoutContentView(contentRect);
    hideRowControls();
    double r = contentRect.width() - 6;
    const bool placeholder = isPlaceholderCell();
    if (sidebarEnabled_) {
        r -= 23;
        flagView()->setFrame(QRectF(r + 3, 32, 18, 18));
        categoryIndicatorView()->setFrame(QRectF(r + 4, 12, 16, 16));
        categoryOverlayView()->setFrame(QRectF(r + 1, 6, 22, 25));
        flagView()->setHidden(placeholder);
        categoryIndicatorView()->setHidden(placeholder);
        categoryOverlayView()->setHidden(placeholder);
    } else {
        // The Calendar's notes never show them: those not built stay unbuilt.
        r -= 4;
        for (platform::View* control : std::initializer_list<platform::View*>{
                 builtFlagView(), builtCategoryIndicatorView(), builtCategoryOverlayView()})
            if (control)
                control->setHidden(true);
    }
    const double t = std::trunc(r - 10);
    titleView()->setFrame(QRectF(10, 10, std::max(0.0, t), 20));
    BVMacTextChoiceField* project = projectChoiceView();
    if (hideProjectChoiceView_) {
        project->setHidden(true);
    } else {
        const QSizeF size = preferredSizeForTextChoiceField(*project);
        project->setFrame(QRectF(10, 29, std::max(0.0, std::min(t, size.width())), size.height()));
        project->setHidden(placeholder);
    }
    setFirstKeyView(titleView());
    setLastKeyView(titleView());
}
