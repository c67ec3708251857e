// BVMacOrganizeTaskOverviewCell: the note's images and the layout of its few controls.
#include "screens/BVMacOrganizeTaskOverviewCell.h"

#include "detail/BVMacIndicatorChoiceView.h"
#include "detail/BVMacIndicatorTimeView.h"
#include "model/BVTask.h"
#include "platform/Image.h"
#include "platform/ImageView.h"
#include "toolkit/BVMacDateField.h"
#include "toolkit/BVMacImage.h"
#include "detail/BVMacImageChoiceView.h"
#include "toolkit/BVMacImageToggleView.h"
#include "toolkit/BVMacImageView.h"
#include "toolkit/BVMacScalableImage.h"
#include "toolkit/BVMacTextChoiceField.h"
#include "toolkit/BVMacTextField.h"

#include <QPainter>

#include <algorithm>
#include <utility>

namespace {

// The note images stretch only through this band, so corners, shadow and strip keep their size.
const QRectF kCenterRect(30, 25, 452, 2);

std::shared_ptr<BVMacScalableImage> makeNoteImage(const QString& name)
{
    return std::make_shared<BVMacScalableImage>(name, platform::Image::named(name), kCenterRect);
}

// The position is the priority index, so the order matters; entry 2 is the colour of a fresh or
// reused note.
const char* const kNoteColours[] = {"postit-red", "postit-orange", "postit", "postit-green",
                                    "postit-blue"};

// Goes through noteImage(), so these lists share its cached images instead of making second ones.
std::vector<std::shared_ptr<BVMacScalableImage>> noteImages(bool alternate)
{
    std::vector<std::shared_ptr<BVMacScalableImage>> images;
    for (int64_t index = 0; index < 5; ++index)
        images.push_back(BVMacOrganizeTaskOverviewCell::noteImage(index, alternate));
    return images;
}

// Colour 0 with the strip gives "postit-red-alternate", colour 2 without it just "postit". The
// index must be below 5; noteImage() clamps it before calling.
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
    // An index out of range takes the nearest end: -1 gives red, 9 gives blue.
    // setBackgroundIndex() differs, sending both to 4.
    const size_t colour = size_t(std::clamp<int64_t>(index, 0, 4));
    std::shared_ptr<BVMacScalableImage>& image = images[alternate ? 1 : 0][colour];
    if (!image)
        image = makeNoteImage(noteImageName(colour, alternate));
    // The reference points into the static array, so it stays valid, and the same colour answers
    // the same pointer each time. adjustBackgroundViewImage() relies on that to detect a change.
    return image;
}

// Uses the same name helpers as the drawing code, so both stay in step. Each kind lists its
// selected note first, then the five colours: 12 names, the first 6 without the strip.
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
        // Each kind has its own static inside its branch, so asking for one does not make the
        // other.
        static const auto withSidebar = makeNoteImage(selectedNoteImageName(true));
        return withSidebar;
    }
    static const auto plain = makeNoteImage(selectedNoteImageName(false));
    return plain;
}

BVMacOrganizeTaskOverviewCell::BVMacOrganizeTaskOverviewCell(const BVIndexPath& path,
                                                             bool statusAccessoryShown, bool)
    : BVMacTaskOverviewCell(path, statusAccessoryShown, false, true, true)
{
    // A virtual call from the base constructor would not reach this override, so the flags are set
    // once more here, with the sidebar still off.
    BVMacOrganizeTaskOverviewCell::applyKindFlags();
    // Every note shows its project line: built with the note, not on its first layout.
    projectChoiceView();
    titleView()->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
    titleView()->setNextKeyView(nullptr);
    hideRowControls();
    adjustBackgroundViewImage();
    // Drawn by the note until they are needed: a board shows dozens of notes at once, and
    // showing, announcing and painting each one's widgets is most of the time it takes.
    drawControlsUntilTurnedTo(false);
}

void BVMacOrganizeTaskOverviewCell::applyKindFlags()
{
    // The base sets its flags first; those assigned below then replace its choices.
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

// Runs at construction, after each task is configured and on each layout, so a control built in
// between is hidden the next time round.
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

// Only stores the index. The note changes once adjustBackgroundViewImage() is called, as
// configureWithTask() and prepareForReuse() do.
void BVMacOrganizeTaskOverviewCell::setBackgroundIndex(int64_t index)
{
    // Priorities run 0 to 4; anything else is shown as the least urgent.
    backgroundIndex_ = index >= 0 && index <= 4 ? index : 4;
}

void BVMacOrganizeTaskOverviewCell::setSidebarEnabled(bool enabled)
{
    if (sidebarEnabled_ == enabled)
        return;
    // The flag, the hide flags and the image must change together: the strip is part of the note
    // image, and layout reads the flag to reserve its room.
    sidebarEnabled_ = enabled;
    hideFlagView_ = !enabled;
    hideCategoryChoiceView_ = !enabled;
    adjustBackgroundViewImage();
    if (!frame().isEmpty())
        setNeedsApplyLayout();
}

// Selection wins over priority: a selected note looks the same whatever its colour index, and only
// the strip makes a difference.
const std::shared_ptr<BVMacScalableImage>& BVMacOrganizeTaskOverviewCell::backgroundImage() const
{
    if (isSelected())
        return selectedBackgroundImage(sidebarEnabled_);
    return noteImage(backgroundIndex_, sidebarEnabled_);
}

void BVMacOrganizeTaskOverviewCell::adjustBackgroundViewImage()
{
    // Comparing pointers is enough because the images are cached; an unchanged note asks for no
    // repaint.
    if (drawnImage_ == backgroundImage())
        return;
    drawnImage_ = backgroundImage();
    setNeedsDisplay();
}

void BVMacOrganizeTaskOverviewCell::drawRect(QPainter& painter, const QRectF& dirtyRect)
{
    // The order is the stacking: the note image covers the whole cell, so the controls the note
    // draws itself have to come after it or they would vanish beneath it.
    BVMacTaskOverviewCell::drawRect(painter, dirtyRect);
    if (drawnImage_)
        drawnImage_->drawInRect(painter, bounds(), QPainter::CompositionMode_SourceOver, 1.0);
    drawUnbuiltStripControls(painter);
    drawUnshownControls(painter);
}

void BVMacOrganizeTaskOverviewCell::showControls()
{
    if (controlsShown())
        return;
    BVMacTaskOverviewCell::showControls();
    // Does nothing before the first layout, when there is no strip yet; layoutContentView() builds
    // the controls then, once it finds them shown.
    buildStripControls();
}

void BVMacOrganizeTaskOverviewCell::prepareForReuse()
{
    BVMacTaskOverviewCell::prepareForReuse();
    // Layout hides the project line on a placeholder, so a reused note has to show it again.
    projectChoiceView()->setHidden(false);
    backgroundIndex_ = 2;
    adjustBackgroundViewImage();
}

void BVMacOrganizeTaskOverviewCell::setStatus(int64_t status)
{
    // A code out of range clears the icon here and never reaches the base.
    if (status < 0 || status > 6)
        setImageForIconView(nullptr, statusView());
    else
        BVMacTaskOverviewCell::setStatus(status);
    // Until the controls show, the note paints the icon itself, so it has to be redrawn.
    if (!controlsShown())
        setNeedsDisplay();
}

void BVMacOrganizeTaskOverviewCell::enableOverdueOverlayView(bool enable)
{
    setOverlayImage(enable ? BVMacImage::imageNamed(QStringLiteral("overdue-small")) : nullptr);
}

void BVMacOrganizeTaskOverviewCell::configureWithTask(const std::shared_ptr<BVTask>& task)
{
    BVMacTaskOverviewCell::configureWithTask(task);
    // Without a task the note keeps its present colour.
    if (!task)
        return;
    // The row's other controls never show on a note.
    hideRowControls();
    // A negative priority takes the middle colour; it is caught here because setBackgroundIndex()
    // would turn it into 4. So -1 shows as 2, 1 as 1 and 7 as 4.
    setBackgroundIndex(task->priority() < 0 ? 2 : task->priority());
    adjustBackgroundViewImage();
    // The texts and images the note draws itself changed.
    if (!controlsShown())
        setNeedsDisplay();
}

void BVMacOrganizeTaskOverviewCell::setSelected(bool selected)
{
    BVMacTaskOverviewCell::setSelected(selected);
    // Has to follow the base call, since backgroundImage() asks isSelected().
    adjustBackgroundViewImage();
}

void BVMacOrganizeTaskOverviewCell::layoutContentView(const QRectF& contentRect)
{
    // Calls the table cell's layout directly, passing over BVMacTaskOverviewCell's, because the
    // note places its controls itself.
    BVMacTableViewCell::layoutContentView(contentRect);
    hideRowControls();
    double r = contentRect.width() - 6;
    const bool placeholder = isPlaceholderCell();
    if (sidebarEnabled_) {
        // At width 200, r goes from 194 to 171: the title ends there, and the strip has the
        // category at 175 to 191, the overlay at 172 to 194 and the flag at 174 to 192.
        r -= 23;
        strip_ = Strip {contentRect.topLeft(), QRectF(r + 4, 12, 16, 16),
                        QRectF(r + 1, 6, 22, 25), QRectF(r + 3, 32, 18, 18)};
        // Places only what is already built; a control built later gets its frame through
        // placedBuiltControl().
        for (platform::View* control : std::initializer_list<platform::View*>{
                 builtFlagView(), builtCategoryIndicatorView(), builtCategoryOverlayView()})
            placeStripControl(control);
        // Shown controls are never drawn in their place.
        if (controlsShown())
            buildStripControls();
    } else {
        // The Calendar's notes never show them: those not built stay unbuilt.
        strip_.reset();
        // Without the strip, a width of 200 leaves r at 190 and a title 180 wide.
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
        // As wide as its text needs but never wider than the title: with 161 available, a
        // preferred 90 stays 90 and 250 becomes 161. The lower bound of 0 keeps a very narrow note
        // from giving a negative width.
        project->setFrame(QRectF(10, 29, std::max(0.0, std::min(t, size.width())), size.height()));
        project->setHidden(placeholder);
    }
    // The title is both ends of the note's key view chain.
    setFirstKeyView(titleView());
    setLastKeyView(titleView());
}

bool BVMacOrganizeTaskOverviewCell::placeStripControl(platform::View* control)
{
    // The null check also protects the comparisons below: an accessor answers null for an unbuilt
    // control, which a null argument would match.
    if (!control || !strip_)
        return false;
    if (control == builtFlagView())
        control->setFrame(strip_->flag);
    else if (control == builtCategoryIndicatorView())
        control->setFrame(strip_->category);
    else if (control == builtCategoryOverlayView())
        control->setFrame(strip_->overlay);
    else
        return false;
    control->setHidden(isPlaceholderCell());
    return true;
}

bool BVMacOrganizeTaskOverviewCell::placedBuiltControl(platform::View* control)
{
    // Placed at once, where the note drew it: a click right after lands on it.
    if (!placeStripControl(control))
        return false;
    // The note stops drawing a strip image once its control exists, so the old drawing has to be
    // cleared.
    setNeedsDisplay();
    return true;
}

void BVMacOrganizeTaskOverviewCell::unbuiltImagesChanged()
{
    // Without a strip none of these images is drawn, so there is nothing to repaint.
    if (strip_)
        setNeedsDisplay();
}

void BVMacOrganizeTaskOverviewCell::buildStripControls()
{
    if (!strip_ || isPlaceholderCell())
        return;
    // Called for their effect of building the control, in the same order as the images are stacked
    // when drawn.
    categoryIndicatorView();
    categoryOverlayView();
    flagView();
}

QRectF BVMacOrganizeTaskOverviewCell::drawnRect(const QRectF& rect,
                                                const platform::View* built) const
{
    // Empty once the control is built, so an image is not painted both by the note and by its
    // view.
    if (!strip_ || built || isPlaceholderCell())
        return QRectF();
    // The strip is kept in content view coordinates while painting uses the note's: with the
    // origin at (20, 0), a category at (175, 12) is drawn at (195, 12).
    return rect.translated(strip_->origin);
}

void BVMacOrganizeTaskOverviewCell::drawUnbuiltStripControls(QPainter& painter) const
{
    if (!strip_)
        return;
    // In their stacking order; none of them reaches the title or the project line.
    using platform::ImageView;
    ImageView::drawCentred(painter, categoryImageShown(),
                           drawnRect(strip_->category, builtCategoryIndicatorView()));
    ImageView::drawCentred(painter, overlayImageShown(),
                           drawnRect(strip_->overlay, builtCategoryOverlayView()));
    ImageView::drawCentred(painter, flagImageShown(), drawnRect(strip_->flag, builtFlagView()));
}

