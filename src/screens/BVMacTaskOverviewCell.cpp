// The task row: building its controls, filling them from a task, measuring and placing them,
// reading them back into the task, and the commands typed into its title.
#include "screens/BVMacTaskOverviewCell.h"

#include "core/Log.h"
#include "detail/BVMacImageChoiceView.h"
#include "detail/BVMacIndicatorChoiceView.h"
#include "detail/BVMacIndicatorTimeView.h"
#include "model/BVCommandParser.h"
#include "model/BVIndicatorManager.h"
#include "model/BVObjectManager.h"
#include "model/BVPriorityManager.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "model/BVTaskVocabulary.h"
#include "overview/BVApplicationDelegate.h"
#include "platform/Font.h"
#include "platform/Window.h"
#include "toolkit/BVMacBackgroundView.h"
#include "toolkit/BVMacColor.h"
#include "toolkit/BVMacDateField.h"
#include "toolkit/BVMacImage.h"
#include "toolkit/BVMacImageToggleView.h"
#include "toolkit/BVMacImageView.h"
#include "toolkit/BVMacTextChoiceField.h"
#include "toolkit/BVMacTextField.h"
#include "values/BVImageManager.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"
#include "values/EXDateStyleFormat.h"
#include "values/EXLocalizable.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QTimeZone>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>
#include <functional>
#include <string>

#include <unicode/locid.h>

namespace {

// One setting for all rows of the process. rowHeightForContentWidth() and layoutContentView() both
// read it, so a row's measured height and its placed notes agree only when both run after a
// change; setAlwaysShowNotes() itself asks no row to lay out again.
bool alwaysShowNotesFlag = false;

// The images every row shows, fetched once per image registry.
struct RowImages {
    // Serves only as the key of the cache: rowImages() compares it with the current registry and
    // calls nothing through it, so a pointer to a registry that is gone does no harm here.
    const BVImageManager* registry = nullptr;
    BVImageMap statusImages; // by status + 1
    BVImageMap flagIconMap; // unflagged, flagged
    std::shared_ptr<BVImage> notesImage;
};

// Returns the shared set, refilling it whenever the current registry is another one than last
// time. With no registry the set stays empty, and because the key is then null, the first call
// that finds a registry fills it.
RowImages& rowImages()
{
    static RowImages images;
    BVImageManager* registry = BVImageManager::instance();
    if (images.registry == registry)
        return images;
    // Starting from an empty set matters because the status images are appended: without it a
    // second registry's eight images would land behind the first one's, and every lookup would
    // still find the old ones.
    images = RowImages();
    images.registry = registry;
    if (!registry)
        return images;
    registry->loadImageWithName(QStringLiteral("status-scratchboard-scratch-s"),
                                QStringLiteral("StatusControlScratch"));
    registry->loadImageWithName(QStringLiteral("icon-flag-outline"),
                                QStringLiteral("FlagViewUnflagged"));
    registry->loadImageWithName(QStringLiteral("icon-flag"), QStringLiteral("FlagViewFlagged"));
    registry->loadImageWithName(QStringLiteral("indicator-notes"),
                                QStringLiteral("IndicatorNotes"));
    // The small status icons belong to the task vocabulary; a registry that has not loaded
    // them yet gets them here.
    static const char* const statusImages[][2] = {
        {"StatusInboxSmall", "status-inbox-s"},
        {"StatusSomedaySmall", "status-someday-s"},
        {"StatusActionableSmall", "status-actionable-s"},
        {"StatusInProgressSmall", "status-inprogress-s"},
        {"StatusCompletedSmall", "status-completed-s"},
        {"StatusCancelledSmall", "status-cancelled-s"},
        {"StatusTrashSmall", "status-trash-s"},
    };
    // The scratch image goes in first because setStatus() looks up status + 1 and the lowest
    // status is -1. The table above must stay in status order for the same reason: inbox is status
    // 0 and entry 1, trash is status 6 and entry 7.
    images.statusImages.append(
        registry->imageWithIdentifier(QStringLiteral("StatusControlScratch")));
    for (const auto& [identifier, file] : statusImages) {
        if (!registry->imageWithIdentifier(QLatin1String(identifier)))
            registry->loadImageWithName(QLatin1String(file), QLatin1String(identifier));
        // Appended whatever the registry answers, so that an image that failed to load leaves its
        // own entry without a picture and does not shift the later statuses by one.
        images.statusImages.append(registry->imageWithIdentifier(QLatin1String(identifier)));
    }
    images.flagIconMap = {registry->imageWithIdentifier(QStringLiteral("FlagViewUnflagged")),
                          registry->imageWithIdentifier(QStringLiteral("FlagViewFlagged"))};
    images.notesImage = registry->imageWithIdentifier(QStringLiteral("IndicatorNotes"));
    return images;
}

// Paints `view` and its subviews that are not hidden as they paint themselves when shown, with
// the painter at the origin of the view's superview: each at its place, clipped to it and to
// its superviews.
void drawAsShown(QPainter& painter, platform::View& view)
{
    const QRect place = view.geometry();
    // Skips the subviews too. A notes indicator that layoutContentView() has squeezed to zero
    // width is left out here.
    if (place.isEmpty())
        return;
    painter.save();
    painter.translate(place.topLeft());
    painter.setClipRect(QRect(QPoint(0, 0), place.size()), Qt::IntersectClip);
    // The shift by the bounds origin is for the view's own drawing alone. Subviews are placed by
    // their geometry, so the painter goes back to the view's corner before they are drawn, while
    // the clip set above stays in force for them.
    painter.save();
    painter.translate(-view.boundsOrigin());
    view.drawRect(painter, view.bounds());
    painter.restore();
    for (platform::View* subview : view.subviews())
        if (!subview->isHidden())
            drawAsShown(painter, *subview);
    painter.restore();
}

// The cell's background, which also draws the cell's decorations above its colour and, while
// they do not show, the controls above them. It covers the whole cell, so it paints in the
// cell's coordinates.
class DecoratedBackgroundView : public BVMacBackgroundView {
public:
    void setCell(BVMacTaskOverviewCell* cell) { cell_ = cell; }
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override
    {
        // Colour first, then decorations, then controls: each step paints over the one before, so
        // another order would cover the insert marker or the row's texts.
        BVMacBackgroundView::drawRect(painter, dirtyRect);
        if (!cell_)
            return;
        cell_->drawCellDecorations(painter);
        cell_->drawUnshownControls(painter);
    }

private:
    // Empty until setCell() is called and again once the cell is destroyed; drawRect() then paints
    // the plain background only.
    QPointer<BVMacTaskOverviewCell> cell_;
};

// The due date's font, in its field and where the row draws it.
QFont dueFont()
{
    return platform::Font::systemFont(12);
}

// The form in which ids are handed to the choice controls and looked up in their lists.
// idOfChoice() is the way back, and both must use plain decimal digits whatever the locale.
QString choiceValueOfId(int64_t oid)
{
    return QString::number(oid);
}

// A text field cannot show "no text" apart from an empty one: both mean the same to the task.
bool sameFieldText(const QString& shown, const QString& stored)
{
    return (shown.isEmpty() && stored.isEmpty()) || shown == stored;
}

} // namespace

bool BVMacTaskOverviewCell::alwaysShowNotes()
{
    return alwaysShowNotesFlag;
}

void BVMacTaskOverviewCell::setAlwaysShowNotes(bool flag)
{
    alwaysShowNotesFlag = flag;
}

// The background decides how the row starts. A row that draws its own gets no
// DecoratedBackgroundView, and as that view is what calls drawUnshownControls(), such a row keeps
// its real widgets shown. Other rows start with the widgets hidden and painted by the background.
// Besides the title and the status icon, controls are built later, when something needs them.
BVMacTaskOverviewCell::BVMacTaskOverviewCell(const BVIndexPath& path, bool statusAccessoryShown,
                                             bool showArchivedProjects, bool viewSmallCategoryIcons,
                                             bool drawsOwnBackground)
    : BVMacTableViewCell(path, drawsOwnBackground ? nullptr : new DecoratedBackgroundView()),
      statusAccessoryShown_(statusAccessoryShown), showArchivedProjects_(showArchivedProjects),
      viewSmallCategoryIcons_(viewSmallCategoryIcons)
{
    // The background is created in the base class's initialiser, before this object is complete,
    // so it can only be told its cell here.
    if (auto* decorated = dynamic_cast<DecoratedBackgroundView*>(this->backgroundView()))
        decorated->setCell(this);
    setSelectedBackgroundColor(
        BVMacColorNamed(QStringLiteral("TasksCellSelectedBackgroundEditable")));
    insertSubjectBackgroundColor_
        = BVMacColorNamed(QStringLiteral("TasksInsertCellMarkerBackground"));
    insertSubjectBorderColor_ = BVMacColorNamed(QStringLiteral("TasksInsertCellMarkerBorder"));
    const QColor description = BVMacColorNamed(QStringLiteral("TasksCellDescription"));

    titleView_ = createLabelView();
    addActivatableField(titleView_);
    titleView_->setPlaceholderString(EXLocalizable::localize(QStringLiteral("AddNewTask")));
    titleView_->setPlaceholderColor(description);
    titleView_->setTextColor(BVMacColorNamed(QStringLiteral("TasksCellTitle")));
    titleView_->setFont(platform::Font::systemFont(13));

    customRepeatController_ = BVCustomRepeatPopover::create();
    if (customRepeatController_)
        customRepeatController_->setDelegate(this);

    // Made even when the row has no status accessory, because setStatus() fills it without asking;
    // it is handed to the row as accessory only when wanted.
    statusView_ = createIconView();
    if (statusAccessoryShown_)
        setAccessoryView(statusView_);

    setBackgroundColor(BVMacColorNamed(QStringLiteral("TasksCellBackground")));
    setSelected(false);

    contentView()->addSubview(titleView_);
    // A list shows a screenful of rows at once, and showing, announcing and painting each one's
    // widgets is most of the time its first picture takes.
    if (!drawsOwnBackground)
        drawControlsUntilTurnedTo(true);
}

// The popover and the project field hold this row as their delegate. Qt deletes child widgets only
// after this destructor's body and members are done, so a callback from one of them during that
// time would reach a row that is already half gone.
BVMacTaskOverviewCell::~BVMacTaskOverviewCell()
{
    if (customRepeatController_)
        customRepeatController_->setDelegate(nullptr);
    if (projectChoiceView_)
        projectChoiceView_->setDelegate(nullptr);
}

// Refreshes only the controls that exist. The builders of the category and project controls call
// it right after creating theirs, and prepareForReuse() calls it again so that a recycled row
// offers the current lists.
void BVMacTaskOverviewCell::fetchChoiceSets()
{
    if (categoryIndicatorView_) {
        categoryIndicatorView_->setChoiceSet(BVObjectManager::categoryChoiceSet());
        categoryIndicatorView_->setIconMap(viewSmallCategoryIcons_
                                               ? BVIndicatorManager::smallIconMap()
                                               : BVIndicatorManager::iconMap());
        categoryIndicatorView_->setSmallIconMap(BVIndicatorManager::smallIconMap());
    }
    if (!projectChoiceView_)
        return;
    projectChoiceView_->setChoiceSet(showArchivedProjects_ ? BVObjectManager::allProjectsChoiceSet()
                                                           : BVObjectManager::projectChoiceSet());
    projectChoiceView_->setIconMap(BVIndicatorManager::smallIconProjectOverlayMap());
}

// Controls built on first need. Most rows never show them: no project line in a project's list,
// no notes, no assignee, no date for the repeat and reminder indicators.

BVMacImageChoiceView* BVMacTaskOverviewCell::categoryIndicatorView() const
{
    // The getters from here to descriptionView() never answer null: asking builds the control,
    // adds it to the content view and may request a layout. Code that only wants to know whether a
    // control exists, or to update it if it does, must test the member and not call the getter.
    return categoryIndicatorView_
        ? categoryIndicatorView_
        : const_cast<BVMacTaskOverviewCell*>(this)->buildCategoryIndicatorView();
}

BVMacImageView* BVMacTaskOverviewCell::categoryOverlayView() const
{
    return categoryOverlayView_
        ? categoryOverlayView_
        : const_cast<BVMacTaskOverviewCell*>(this)->buildCategoryOverlayView();
}

BVMacImageToggleView* BVMacTaskOverviewCell::flagView() const
{
    return flagView_ ? flagView_ : const_cast<BVMacTaskOverviewCell*>(this)->buildFlagView();
}

BVMacDateField* BVMacTaskOverviewCell::dueView() const
{
    return dueView_ ? dueView_ : const_cast<BVMacTaskOverviewCell*>(this)->buildDueView();
}

BVMacImageChoiceView* BVMacTaskOverviewCell::priorityView() const
{
    return priorityView_ ? priorityView_
                         : const_cast<BVMacTaskOverviewCell*>(this)->buildPriorityView();
}

BVMacIndicatorChoiceView* BVMacTaskOverviewCell::repeatIndicatorView() const
{
    return repeatIndicatorView_ ? repeatIndicatorView_
                                : const_cast<BVMacTaskOverviewCell*>(this)->buildRepeatIndicatorView();
}

BVMacIndicatorTimeView* BVMacTaskOverviewCell::reminderIndicatorView() const
{
    return reminderIndicatorView_
        ? reminderIndicatorView_
        : const_cast<BVMacTaskOverviewCell*>(this)->buildReminderIndicatorView();
}

BVMacTextChoiceField* BVMacTaskOverviewCell::projectChoiceView() const
{
    return projectChoiceView_ ? projectChoiceView_
                              : const_cast<BVMacTaskOverviewCell*>(this)->buildProjectChoiceView();
}

BVMacTextField* BVMacTaskOverviewCell::assignedToNameView() const
{
    return assignedToNameView_
        ? assignedToNameView_
        : const_cast<BVMacTaskOverviewCell*>(this)->buildAssignedToNameView();
}

BVMacImageView* BVMacTaskOverviewCell::indicatorNotesView() const
{
    return indicatorNotesView_
        ? indicatorNotesView_
        : const_cast<BVMacTaskOverviewCell*>(this)->buildIndicatorNotesView();
}

BVMacTextField* BVMacTaskOverviewCell::descriptionView() const
{
    return descriptionView_ ? descriptionView_
                            : const_cast<BVMacTaskOverviewCell*>(this)->buildDescriptionView();
}

// Does the slow parts of a row before it is needed. It can run on a row that has no task and no
// frame yet: the builders take their values from shown_ and ask for no layout while the frame is
// empty.
void BVMacTaskOverviewCell::prepareAhead()
{
    // Each status's image is read once, on its first showing: lists before these rows may not
    // have shown them all.
    for (const std::shared_ptr<BVImage>& image : rowImages().statusImages)
        if (const auto mac = std::dynamic_pointer_cast<BVMacImage>(image))
            mac->macImage();
    // Once built, an indicator is no longer given a drawn place, since keepDrawnPlace() declines
    // for a control that exists. The layout then sets its frame as a widget's, and a row still
    // drawing itself paints it through drawAsShown().
    buildRepeatIndicatorView();
    buildReminderIndicatorView();
    if (!hideProjectChoiceView_)
        buildProjectChoiceView();
}

// The pattern of all the builders: return the control if it exists, create it, fill it from
// shown_, set whether it is hidden, then place it. Values set while it was unbuilt are therefore
// not lost, and calling a builder twice costs nothing.
BVMacImageChoiceView* BVMacTaskOverviewCell::buildCategoryIndicatorView()
{
    if (categoryIndicatorView_)
        return categoryIndicatorView_;
    categoryIndicatorView_ = new BVMacImageChoiceView();
    categoryIndicatorView_->setTarget(this);
    categoryIndicatorView_->setAction(platform::action(&BVMacTableViewCell::controlActionInvoked));
    // The list goes in before the value, so that the value has items to be matched against.
    fetchChoiceSets();
    if (shown_.category)
        categoryIndicatorView_->setChoiceValue(*shown_.category);
    categoryIndicatorView_->setHidden(shown_.categoryHidden || hideCategoryChoiceView_);
    // The member must already point to the new control here: placeBuiltControl() finds both the
    // stacking position and the drawn place by comparing the control with the members.
    placeBuiltControl(categoryIndicatorView_, hideCategoryChoiceView_);
    return categoryIndicatorView_;
}

BVMacImageView* BVMacTaskOverviewCell::buildCategoryOverlayView()
{
    if (categoryOverlayView_)
        return categoryOverlayView_;
    categoryOverlayView_ = createIconView();
    setImageForIconView(shown_.overlay, categoryOverlayView_);
    categoryOverlayView_->setHidden(hideCategoryChoiceView_);
    placeBuiltControl(categoryOverlayView_, hideCategoryChoiceView_);
    return categoryOverlayView_;
}

void BVMacTaskOverviewCell::setOverlayImage(const std::shared_ptr<BVImage>& image)
{
    // Kept even when the view exists, because a builder that runs later reads only shown_. The row
    // paints the overlay from here as long as the view is unbuilt.
    shown_.overlay = image;
    if (categoryOverlayView_)
        setImageForIconView(image, categoryOverlayView_);
    else
        unbuiltImagesChanged();
    redrawUnshownControls();
}

// The picture a row paints in place of the category control. An existing control is asked, as its
// choice may have moved on from shown_ through a click or a typed command. Otherwise the image is
// worked out from the same list and icon map that fetchChoiceSets() would give the control, so
// that the picture does not change when the widget takes over.
platform::Image BVMacTaskOverviewCell::categoryImageShown() const
{
    if (categoryIndicatorView_)
        return categoryIndicatorView_->image();
    if (!shown_.category)
        return platform::Image();
    const std::shared_ptr<EXChoiceList> choices = BVObjectManager::categoryChoiceSet();
    const BVImageMap& icons = viewSmallCategoryIcons_ ? BVIndicatorManager::smallIconMap()
                                                      : BVIndicatorManager::iconMap();
    return BVMacImageChoiceView::imageForChoice(
        choices.get(), icons,
        choices ? choices->indexPathForItemWithValue(*shown_.category) : std::nullopt);
}

platform::Image BVMacTaskOverviewCell::overlayImageShown() const
{
    return categoryOverlayView_ ? categoryOverlayView_->image() : BVMacImageOf(shown_.overlay);
}

platform::Image BVMacTaskOverviewCell::flagImageShown() const
{
    if (flagView_)
        return flagView_->image();
    return BVMacImageOf(BVImageMapEntry(rowImages().flagIconMap, shown_.flagged ? 1 : 0));
}

platform::Image BVMacTaskOverviewCell::priorityImageShown() const
{
    if (priorityView_)
        return priorityView_->image();
    // Without a value, as before the first configureWithTask(), there is nothing to draw; the
    // built control is likewise left without a choice by showPriorityValue().
    if (!shown_.priority)
        return platform::Image();
    return BVMacImageChoiceView::imageForChoice(
        BVPriorityManager::choiceSet().get(), BVPriorityManager::smallIconMap(),
        BVMacChoiceSelection::pathForChoiceIndex(*shown_.priority));
}

BVMacImageToggleView* BVMacTaskOverviewCell::buildFlagView()
{
    if (flagView_)
        return flagView_;
    flagView_ = new BVMacImageToggleView();
    flagView_->setTarget(this);
    flagView_->setAction(platform::action(&BVMacTableViewCell::controlActionInvoked));
    flagView_->setIconMap(rowImages().flagIconMap);
    flagView_->setToggleIndex(shown_.flagged ? 1 : 0);
    flagView_->setHidden(shown_.flagHidden || hideFlagView_);
    placeBuiltControl(flagView_, hideFlagView_);
    return flagView_;
}

BVMacDateField* BVMacTaskOverviewCell::buildDueView()
{
    if (dueView_)
        return dueView_;
    dueView_ = createDateField();
    dueView_->setEditable(false);
    dueView_->setTextColor(BVMacColorNamed(QStringLiteral("TasksCellDescription")));
    dueView_->setFont(dueFont());
    dueView_->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
    // Also decides whether the field can be activated and whether it is hidden, both of which were
    // only noted in shown_ until now.
    showDueValue();
    placeBuiltControl(dueView_);
    // Built into its drawn place, the field joins the keyboard's way through the row at once.
    chainKeyViews();
    return dueView_;
}

// Carries shown_.due to wherever the row shows it. Without a field only the text is prepared, so
// that each repaint in drawUnbuiltControls() can use it without formatting the date again.
void BVMacTaskOverviewCell::showDueValue()
{
    if (!dueView_) {
        shown_.dueText = BVMacDateField::shownTextForDate(shown_.due);
        return;
    }
    // A date being typed is left alone, or a refresh of the list would wipe it under the person's
    // hands.
    if (!dueView_->currentEditor())
        dueView_->setDateValue(shown_.due);
    if (shown_.dueActivatable)
        addActivatableField(dueView_);
    else
        removeActivatableField(dueView_);
    dueView_->setHidden(shown_.dueHidden);
}

// Once the field exists it holds the truth, since a person may have changed the date there;
// shown_.due can then be older. Reading shown_.due directly would miss such an edit.
QDateTime BVMacTaskOverviewCell::dueValue() const
{
    return dueView_ ? dueView_->dateValue() : shown_.due;
}

// For dates that come from a typed command or the repeat popover. Unlike showDueValue() it
// replaces the field's value without looking for an open editor.
void BVMacTaskOverviewCell::setDueValue(const QDateTime& due)
{
    shown_.due = due;
    if (dueView_)
        dueView_->setDateValue(due);
    else
        shown_.dueText = BVMacDateField::shownTextForDate(due);
}

BVMacImageChoiceView* BVMacTaskOverviewCell::buildPriorityView()
{
    if (priorityView_)
        return priorityView_;
    priorityView_ = new BVMacImageChoiceView();
    priorityView_->setTarget(this);
    priorityView_->setAction(platform::action(&BVMacTableViewCell::controlActionInvoked));
    priorityView_->setChoiceSet(BVPriorityManager::choiceSet());
    priorityView_->setIconMap(BVPriorityManager::smallIconMap());
    priorityView_->setSmallIconMap(BVPriorityManager::smallIconMap());
    showPriorityValue();
    placeBuiltControl(priorityView_);
    return priorityView_;
}

void BVMacTaskOverviewCell::setPriorityValue(int64_t priority)
{
    shown_.priority = priority;
    if (priorityView_)
        priorityView_->setChoiceIndex(priority);
}

void BVMacTaskOverviewCell::showPriorityValue()
{
    if (!priorityView_)
        return;
    if (shown_.priority)
        priorityView_->setChoiceIndex(*shown_.priority);
    priorityView_->setHidden(shown_.priorityHidden);
}

BVMacIndicatorChoiceView* BVMacTaskOverviewCell::buildRepeatIndicatorView()
{
    if (repeatIndicatorView_)
        return repeatIndicatorView_;
    repeatIndicatorView_ = new BVMacIndicatorChoiceView();
    repeatIndicatorView_->setIndicatorImage(
        BVMacImage::imageNamed(QStringLiteral("icon-recurring")));
    repeatIndicatorView_->setHighlightedIndicatorImage(
        BVMacImage::imageNamed(QStringLiteral("icon-recurring-hover")));
    repeatIndicatorView_->setChoiceSet(BVTaskVocabulary::repeatChoiceSet());
    repeatIndicatorView_->setTarget(this);
    repeatIndicatorView_->setAction(platform::action(&BVMacTableViewCell::controlActionInvoked));
    // Runs after the member is set, as the method fills only indicators that exist. It refreshes
    // the reminder as well if that one is built, which changes nothing there.
    showDueIndicatorValues();
    placeBuiltControl(repeatIndicatorView_);
    return repeatIndicatorView_;
}

BVMacIndicatorTimeView* BVMacTaskOverviewCell::buildReminderIndicatorView()
{
    if (reminderIndicatorView_)
        return reminderIndicatorView_;
    reminderIndicatorView_ = new BVMacIndicatorTimeView();
    reminderIndicatorView_->setTarget(this);
    reminderIndicatorView_->setAction(platform::action(&BVMacTableViewCell::controlActionInvoked));
    showDueIndicatorValues();
    placeBuiltControl(reminderIndicatorView_);
    return reminderIndicatorView_;
}

// Values are passed on only once a task has supplied them. In a list that shows status dates
// configureWithTask() leaves the repeat and reminder values as they were, which does not show
// because the hidden flag covers both indicators.
void BVMacTaskOverviewCell::showDueIndicatorValues()
{
    if (repeatIndicatorView_) {
        if (shown_.repeat)
            repeatIndicatorView_->setChoiceIndex(*shown_.repeat);
        repeatIndicatorView_->setHidden(shown_.dueIndicatorsHidden);
    }
    if (reminderIndicatorView_) {
        if (shown_.reminderSet) {
            reminderIndicatorView_->setDatePart(shown_.reminderDatePart);
            reminderIndicatorView_->setTimeValue(shown_.reminderTime);
        }
        reminderIndicatorView_->setHidden(shown_.dueIndicatorsHidden);
    }
}

BVMacTextChoiceField* BVMacTaskOverviewCell::buildProjectChoiceView()
{
    if (projectChoiceView_)
        return projectChoiceView_;
    projectChoiceView_ = new BVMacTextChoiceField();
    projectChoiceView_->setTextColor(BVMacColorNamed(QStringLiteral("TasksCellDescription")));
    projectChoiceView_->setMouseOverTextColor(BVMacColorNamed(QStringLiteral("TintDefault")));
    projectChoiceView_->setFont(platform::Font::systemFont(11));
    projectChoiceView_->setTarget(this);
    projectChoiceView_->setAction(platform::action(&BVMacTableViewCell::controlActionInvoked));
    // Makes textChoiceFieldDidSelectNavigation() reachable; the destructor takes the row out
    // again.
    projectChoiceView_->setDelegate(this);
    fetchChoiceSets();
    if (shown_.projectValue)
        projectChoiceView_->setChoiceValue(*shown_.projectValue);
    projectChoiceView_->setHidden(shown_.projectHidden);
    placeBuiltControl(projectChoiceView_);
    return projectChoiceView_;
}

BVMacTextField* BVMacTaskOverviewCell::buildAssignedToNameView()
{
    if (assignedToNameView_)
        return assignedToNameView_;
    assignedToNameView_ = createLabelView();
    addActivatableField(assignedToNameView_);
    assignedToNameView_->setTextColor(BVMacColorNamed(QStringLiteral("TasksCellDescription")));
    assignedToNameView_->setFont(platform::Font::systemFont(12));
    assignedToNameView_->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
    // The text includes the leading @ that configureWithTask() adds, and inlineEditTask() takes it
    // off again.
    assignedToNameView_->setStringValue(shown_.assigned);
    assignedToNameView_->setHidden(shown_.assignedHidden);
    placeBuiltControl(assignedToNameView_);
    return assignedToNameView_;
}

BVMacImageView* BVMacTaskOverviewCell::buildIndicatorNotesView()
{
    if (indicatorNotesView_)
        return indicatorNotesView_;
    indicatorNotesView_ = createIconView();
    setImageForIconView(rowImages().notesImage, indicatorNotesView_);
    indicatorNotesView_->setHidden(shown_.notesIndicatorHidden);
    placeBuiltControl(indicatorNotesView_);
    return indicatorNotesView_;
}

BVMacTextField* BVMacTaskOverviewCell::buildDescriptionView()
{
    if (descriptionView_)
        return descriptionView_;
    descriptionView_ = createLabelView();
    addActivatableField(descriptionView_);
    descriptionView_->setAutoDetectLinks1(true);
    descriptionView_->setAllowEnterForNewLine(true);
    descriptionView_->setTextColor(BVMacColorNamed(QStringLiteral("TasksCellDescription")));
    descriptionView_->setFont(platform::Font::systemFont(12));
    setTextForLabelView(shown_.notes, descriptionView_);
    descriptionView_->setHidden(shown_.notesHidden);
    placeBuiltControl(descriptionView_);
    return descriptionView_;
}

void BVMacTaskOverviewCell::placeBuiltControl(platform::View* control, bool hiddenByKind)
{
    // The stacking order of a row whose controls are all built.
    platform::View* const order[] = {titleView_, categoryIndicatorView_, categoryOverlayView_,
                                     dueView_, repeatIndicatorView_, reminderIndicatorView_,
                                     priorityView_, flagView_, projectChoiceView_,
                                     assignedToNameView_, indicatorNotesView_, descriptionView_};
    // Finds the nearest control before this one in the order that is already built. With only the
    // title and due date built, a new priority icon goes right above the due date; a repeat
    // indicator built afterwards still slips in between the two. The order of building therefore
    // never shows in the stacking.
    platform::View* below = nullptr;
    for (platform::View* view : order) {
        if (view == control)
            break;
        if (view)
            below = view;
    }
    contentView()->addSubview(control, platform::View::Ordering::Above, below);
    // A control the row was drawing takes over the drawn rectangle here, which spares the row a
    // new layout.
    if (placeDrawnControl(control) || placedBuiltControl(control))
        return;
    // A row already laid out places the new control as the layout would have. One its kind
    // hides waits for the layout that shows it.
    if (!applyingLayout_ && !frame().isEmpty() && !hiddenByKind)
        setNeedsApplyLayout();
}

QString BVMacTaskOverviewCell::assignedText() const
{
    return assignedToNameView_ ? assignedToNameView_->stringValue() : shown_.assigned;
}

QString BVMacTaskOverviewCell::notesText() const
{
    return descriptionView_ ? descriptionView_->stringValue() : shown_.notes;
}

void BVMacTaskOverviewCell::applyLayout()
{
    // The old value is put back instead of plain false, so that a layout started inside another
    // does not end the outer one's protection. While the flag is set, placeBuiltControl() asks for
    // no further layout; otherwise every control built by layoutContentView() would request one
    // more pass.
    const bool saved = applyingLayout_;
    applyingLayout_ = true;
    BVMacTableViewCell::applyLayout();
    applyingLayout_ = saved;
}

void BVMacTaskOverviewCell::resetFlags()
{
    // The defaults a recycled row starts from: no project line and no notes, everything else
    // shown. prepareForReuse() calls applyKindFlags() afterwards.
    hideProjectChoiceView_ = true;
    hideCategoryChoiceView_ = false;
    hidePriorityView_ = false;
    hideDueView_ = false;
    hideAssignedToNameView_ = false;
    hideFlagView_ = false;
    hideDescriptionView_ = true;
}

// Filling.

void BVMacTaskOverviewCell::configureWithTask(const std::shared_ptr<BVTask>& task)
{
    // Leaves the row as it is, including the texts of the task it showed before.
    if (!task)
        return;
    const BVTask& t = *task;
    // Comes first because the steps below ask isPlaceholderCell() to hide the controls an insert
    // row does not show. The flag is only raised here: a task with an id does not lower it.
    if (t.oid() == 0)
        setPlaceholderCell(true);
    setTextForLabelView(t.name(), titleView_);
    shown_.category = choiceValueOfId(t.categoryRef());
    if (categoryIndicatorView_)
        categoryIndicatorView_->setChoiceValue(*shown_.category);
    else
        unbuiltImagesChanged();
    enableOverdueOverlayView(t.due().isValid() && t.isOverdue(EXCalendar::currentCalendar()));
    // Only noted here; showPriorityValue() further down gives it to the control together with its
    // hidden state.
    shown_.priority = t.priority();
    setStatus(t.status());

    // The repeat rule as stored in the task, kept so that customRepeatControllerDidCancelRepeat()
    // can go back to it. It is not touched by what the person picks in the controls.
    repeat_ = t.repeat();
    repeatFrequency_ = t.repeatFrequency();
    repeatInterval_ = t.repeatInterval();
    repeatOccurrences_ = t.repeatOccurrences();

    // In this mode the due column shows when the status last changed. The date cannot be activated
    // and the indicators are hidden, and inlineEditTask() skips due date, repeat and reminder
    // under the same flag. All of these must stay together, or a status date would be written into
    // the task as its due date.
    if (showStatusChanged_) {
        shown_.due = t.statusChanged();
        shown_.dueActivatable = false;
        // An edit cannot be under way: the field is not editable then.
        if (dueView_)
            dueView_->setDateValue(shown_.due);
        shown_.dueIndicatorsHidden = true;
    } else {
        if (!dueView_ || !dueView_->currentEditor())
            shown_.due = t.due();
        shown_.dueActivatable = true;
        shown_.repeat = t.repeat();
        if (customRepeatController_) {
            // 8 is the repeat choice that works with the popover, as in controlActionInvoked().
            // For every other choice the popover is given zeros, so a task with repeat 2 leaves it
            // at 0, 0, 0 whatever rule numbers the task holds.
            const bool custom = t.repeat() == 8;
            customRepeatController_->setRepeatFrequency(custom ? t.repeatFrequency() : 0);
            customRepeatController_->setRepeatInterval(custom ? t.repeatInterval() : 0);
            customRepeatController_->setRepeatOccurrences(custom ? t.repeatOccurrences() : 0);
        }
        shown_.reminderSet = true;
        shown_.reminderDatePart = t.due();
        shown_.reminderTime = t.reminder();
        shown_.dueIndicatorsHidden = false;
    }
    showDueIndicatorValues();
    setFlagged(t.flagged());

    const bool placeholder = isPlaceholderCell();
    shown_.dueHidden = placeholder;
    shown_.priorityHidden = placeholder;
    showDueValue();
    showPriorityValue();
    shown_.categoryHidden = placeholder;
    shown_.flagHidden = placeholder;
    if (categoryIndicatorView_)
        categoryIndicatorView_->setHidden(placeholder);
    if (flagView_)
        flagView_->setHidden(placeholder);
    shown_.notesHidden = placeholder;
    shown_.projectHidden = hideProjectChoiceView_ || placeholder;
    if (descriptionView_)
        descriptionView_->setHidden(shown_.notesHidden);
    if (projectChoiceView_)
        projectChoiceView_->setHidden(shown_.projectHidden);

    // An assignee being typed stays as it is, in the field and in shown_. Otherwise the name is
    // shown with an @ in front, so "sam" becomes "@sam". The field is built only for a task that
    // has an assignee; a recycled row whose field exists already gets it emptied and hidden.
    if (!assignedToNameView_ || !assignedToNameView_->currentEditor()) {
        const bool assigned = !t.assignedToName().isEmpty();
        shown_.assigned
            = assigned ? QStringLiteral("@") + t.assignedToName() : QString(QLatin1String(""));
        shown_.assignedHidden = !assigned;
        if (assigned)
            buildAssignedToNameView();
        if (assignedToNameView_) {
            assignedToNameView_->setStringValue(shown_.assigned);
            assignedToNameView_->setHidden(shown_.assignedHidden);
        }
    }
    enableNotesIndicator(!t.notes().isEmpty());
    shown_.projectValue = choiceValueOfId(t.projectRef());
    if (projectChoiceView_)
        projectChoiceView_->setChoiceValue(*shown_.projectValue);
    // Notes under edit keep their old shown text. A null text is turned into an empty one, so
    // shown_.notes is never null after this.
    if (!descriptionView_ || !descriptionView_->currentEditor())
        shown_.notes = t.notes().isNull() ? QString(QLatin1String("")) : t.notes();
    setTextForLabelView(t.notes(), descriptionView_);
    // A cell the table already placed shows the new texts at once; a new one is laid out when
    // the table gives it its size.
    if (!frame().isEmpty())
        setNeedsApplyLayout();
    redrawUnshownControls();
}

// Statuses run from -1 to 6 and map to entries 0 to 7, so status 2 takes entry 3, the actionable
// icon. Any other number clears the icon instead of reaching outside the map.
void BVMacTaskOverviewCell::setStatus(int64_t status)
{
    const RowImages& images = rowImages();
    setImageForIconView(
        status >= -1 && status <= 6 ? BVImageMapEntry(images.statusImages, status + 1) : nullptr,
        statusView_);
    redrawUnshownControls();
}

void BVMacTaskOverviewCell::setFlagged(bool flagged)
{
    shown_.flagged = flagged;
    if (flagView_)
        flagView_->setToggleIndex(flagged ? 1 : 0);
    else
        unbuiltImagesChanged();
    redrawUnshownControls();
}

void BVMacTaskOverviewCell::enableOverdueOverlayView(bool enable)
{
    setOverlayImage(enable ? BVIndicatorManager::overdueOverlayIcon() : nullptr);
}

void BVMacTaskOverviewCell::enableNotesIndicator(bool enable)
{
    // The layout reads this flag to decide whether the indicator has to be built. The indicator
    // has no drawn place of its own: when a task has notes the widget is built, and a row that
    // draws itself paints it through drawAsShown().
    shown_.notesIndicatorHidden = !enable;
    if (enable)
        buildIndicatorNotesView();
    if (indicatorNotesView_)
        indicatorNotesView_->setHidden(!enable);
    redrawUnshownControls();
}

bool BVMacTaskOverviewCell::canInlineInsert() const
{
    // Tests for emptiness alone: blanks are not trimmed, so a title of one space counts as text.
    return !titleView_->stringValue().isEmpty();
}

// Copying into the task.

int64_t BVMacTaskOverviewCell::idOfChoice(const QVariant& value)
{
    // Ids travel as decimal text; read them the same in every locale.
    if (value.typeId() == QMetaType::QString)
        return QLocale::c().toLongLong(value.toString());
    // A value that holds no number reads as 0, as does text that is not a number.
    return value.toLongLong();
}

// Writes the row's values into the task and tells whether any of them differed. Each field is
// compared before it is set, so an untouched row changes nothing and answers false.
bool BVMacTaskOverviewCell::inlineEditTask(BVTask& task)
{
    // Every control is read as shown, so the ones not built yet are built with what they show.
    if (!showStatusChanged_) {
        buildRepeatIndicatorView();
        buildReminderIndicatorView();
    }
    // The four controls built here are read through their members below, with no fallback. Due
    // date, priority and flag need no building: dueValue() and the two conditional reads take
    // shown_ when there is no control.
    buildCategoryIndicatorView();
    buildProjectChoiceView();
    buildAssignedToNameView();
    buildDescriptionView();
    bool changed = false;
    const QString name = titleView_->stringValue();
    if (!sameFieldText(name, task.name())) {
        task.setName(name);
        changed = true;
    }
    if (!showStatusChanged_) {
        const QDateTime due = dueValue();
        if (!dateValueIsEqualTo(due, task.due())) {
            task.setDue(due);
            changed = true;
        }
        const int64_t repeat = repeatIndicatorView_->choiceIndex();
        // A negative index means the control shows no choice, which must not overwrite the task's
        // repeat.
        if (repeat >= 0 && repeat != task.repeat()) {
            task.setRepeat(repeat);
            changed = true;
        }
        // The popover holds the rule's numbers whether or not it was opened, since
        // configureWithTask() fills it; what is compared is therefore either the task's own rule,
        // the zeros of a plain repeat, or a rule just chosen.
        if (const BVCustomRepeatPopover* rule = customRepeatController_.get()) {
            if (rule->repeatFrequency() != task.repeatFrequency()) {
                task.setRepeatFrequency(rule->repeatFrequency());
                changed = true;
            }
            if (rule->repeatInterval() != task.repeatInterval()) {
                task.setRepeatInterval(rule->repeatInterval());
                changed = true;
            }
            if (rule->repeatOccurrences() != task.repeatOccurrences()) {
                task.setRepeatOccurrences(rule->repeatOccurrences());
                changed = true;
            }
        }
        const QDateTime reminder = reminderIndicatorView_->timeValue();
        if (!dateValueIsEqualTo(reminder, task.reminder())) {
            task.setReminder(reminder);
            changed = true;
        }
    }
    // A choice showing no item (an object outside the control's list) says nothing about the
    // task: the field stays as it is.
    if (projectChoiceView_->choiceIndex() >= 0) {
        const int64_t project = idOfChoice(projectChoiceView_->choiceValue());
        if (project != task.projectRef()) {
            task.setProjectRef(project);
            changed = true;
        }
    }
    if (categoryIndicatorView_->choiceIndex() >= 0) {
        const int64_t category = idOfChoice(categoryIndicatorView_->choiceValue());
        if (category != task.categoryRef()) {
            task.setCategoryRef(category);
            changed = true;
        }
    }
    // -1 stands for no priority known, both from the control and from a row never filled, and the
    // test below then leaves the task alone.
    const int64_t priority
        = priorityView_ ? priorityView_->choiceIndex() : shown_.priority.value_or(-1);
    if (priority >= 0 && priority != task.priority()) {
        task.setPriority(priority);
        changed = true;
    }
    const bool flagged = flagView_ ? flagView_->toggleIndex() > 0 : shown_.flagged;
    if (flagged != task.flagged()) {
        task.setFlagged(flagged);
        changed = true;
    }
    QString assignee = assignedToNameView_->stringValue().trimmed();
    // An empty field leaves the task's assignee as it is. Clearing takes a lone @: for a task
    // assigned to "sam", "@" is cut to an empty text, which differs from "sam", so the name is
    // removed. On a task without an assignee the same "@" compares equal and changes nothing.
    if (!assignee.isEmpty()) {
        if (assignee.startsWith(QLatin1Char('@')))
            assignee.remove(0, 1);
        if (assignee != task.assignedToName()) {
            if (!assignee.isEmpty()) {
                task.setAssignedToName(assignee);
            } else {
                task.setAssignedToName(QString());
                // Comes after the category control has been read above, so that the category set
                // here wins over the one the control still shows.
                task.setCategoryRef(BVObjectManager::categoryToDosId());
            }
            changed = true;
        }
    }
    const QString notes = descriptionView_->stringValue();
    if (!sameFieldText(notes, task.notes())) {
        task.setNotes(notes);
        changed = true;
    }
    return changed;
}

// Measuring and placing.

int64_t BVMacTaskOverviewCell::leftEdge(double contentX) const
{
    // The line's offset is in the cell's coordinates and the answer in the content view's, hence
    // the subtraction. A line at 40 with the content starting at 18 gives 32, which is 10 points
    // right of the line. Without a line the edge is a fixed distance inside the content view and
    // contentX plays no part.
    if (accessoryLineOffset_ >= 0)
        return int64_t(std::trunc(accessoryLineOffset_ + 10 - contentX));
    return statusAccessoryShown_ ? 18 : 11;
}

// Must add up to exactly what layoutContentView() takes off from the right, or the title would
// overlap the strip or leave a gap. A strip with flag, priority narrowed to 24, a due column of 80
// with indicators, notes and an assignee of 60 comes to 12 + 20 + 24 + 120 + 30 + 60 = 266. The
// indicators, 20 on each side of the date, count only together with the due column.
double BVMacTaskOverviewCell::Strip::width() const
{
    return 12 + (flag ? 20 : 0) + (priority ? priorityWidth : 0)
        + (due ? dueWidth + (dueIndicators ? 40 : 0) : 0) + (notes ? 30 : 0)
        + (assigned ? assignedWidth : 0);
}

double BVMacTaskOverviewCell::dueColumnWidth() const
{
    // Measured once per font, locale and style: every row of a list asks, twice.
    struct Measured {
        QFont font;
        QLocale locale;
        // The calendar's texts may follow ICU's default locale, which can change independently of
        // Qt's, so both are part of the key.
        std::string calendarLocale;
        int64_t style = -1;
        double width = 0;
        bool operator==(const Measured& other) const
        {
            return style == other.style && font == other.font && locale == other.locale
                && calendarLocale == other.calendarLocale;
        }
    };
    // Remembers one combination only. A change of font, locale or style measures anew, and
    // changing back does so again.
    static std::optional<Measured> last;
    // The field's font and style, known without building it: a row that draws its controls
    // has none.
    const EXDateStyleFormat format;
    Measured now {dueFont(), QLocale(), icu::Locale::getDefault().getName(),
                  int64_t(format.dateStyle())};
    if (last && *last == now)
        return last->width;
    const EXCalendar calendar = EXCalendar::currentCalendar();
    // The current date is not part of the cache key. All seven weekday names are measured, so the
    // result does not depend on which day the list is first shown.
    const QDateTime today = EXDateFactory::today(calendar);
    QStringList texts {EXLocalizable::localize(QStringLiteral("DateToday")),
                       EXLocalizable::localize(QStringLiteral("DateTomorrow"))};
    // Every weekday name of the coming week and the 28th of every month, two-digit days and a
    // four-digit year: the widest a day can be written.
    for (int day = 0; day < 7; ++day)
        texts << calendar.stringFromDate(today.addDays(day), QStringLiteral("EEEE"));
    const QDate base = today.date();
    // The 28th exists in every month, so each of the twelve dates is valid in any year.
    for (int month = 1; month <= 12; ++month)
        texts << format.stringFromDate(
            QDateTime(QDate(base.year() + 1, month, 28), QTime(12, 0), today.timeZone()));
    const QFontMetricsF metrics(now.font);
    double widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    // The field draws its text 2 points in from each side.
    now.width = std::max(80.0, std::ceil(widest) + 6);
    last = std::move(now);
    return last->width;
}

BVMacTaskOverviewCell::Strip BVMacTaskOverviewCell::stripForWidth(double available) const
{
    Strip strip;
    strip.flag = !hideFlagView_;
    strip.priority = !hidePriorityView_;
    strip.due = !hideDueView_;
    // Room for the indicators is reserved with the column whether or not this task has a due date.
    // Rows of the same width thus keep their dates in one line.
    strip.dueIndicators = strip.due;
    strip.notes = true;
    strip.assigned = !hideAssignedToNameView_ && !assignedText().isEmpty();
    if (strip.due)
        strip.dueWidth = dueColumnWidth();
    // Each step takes a little more room from the controls, in the order a person misses least.
    const std::function<void(Strip&)> steps[] = {
        [](Strip& s) { s.priorityWidth = 24; },
        [](Strip& s) { s.assignedWidth = 60; },
        [](Strip& s) { s.assigned = false; },
        [](Strip& s) { s.notes = false; },
        [](Strip& s) { s.priority = false; },
        [](Strip& s) { s.dueIndicators = false; },
        [](Strip& s) { s.flag = false; },
        [](Strip& s) { s.due = false; },
    };
    // The title's room is tested before each step, so a wide enough row gives up nothing and a
    // narrow one stops at the first strip that fits. A step for a control the row does not have
    // frees no width, and the loop simply goes on to the next. After the last step the strip is
    // taken as it is, even if the title is still short of its minimum.
    for (const auto& step : steps) {
        if (available - strip.width() >= MinimumTitleWidth)
            break;
        step(strip);
    }
    return strip;
}

double BVMacTaskOverviewCell::stripRoomForContentWidth(double width, double contentX) const
{
    // What title and strip share: the width less the left edge, the category icon and the gap
    // before the title. A content width of 600 with the status button, no accessory line and a
    // category leaves 600 - 18 - 32 - 2 = 548.
    return width - double(leftEdge(contentX)) - (hideCategoryChoiceView_ ? 0 : 32) - 2;
}

int64_t BVMacTaskOverviewCell::titleWidthForContentWidth(int64_t width) const
{
    // The strip is chosen as the layout will choose it: the content starts after the status
    // button (16 points and a gap of 2) when the row has one.
    const double contentX = statusAccessoryShown_ ? 18 : 0;
    const Strip strip = stripForWidth(stripRoomForContentWidth(double(width), contentX));
    const int64_t left = leftEdge(0) + (hideCategoryChoiceView_ ? 0 : 32) + 2;
    // With a content width of 600, a left part of 18 + 32 + 2 = 52 and a strip of 266 the title
    // gets 282. The layout reaches the same figure from the other side, where r ends at 334 and l
    // at 52. The two must agree, or the title would wrap differently from what the row height was
    // measured for.
    return width - left - int64_t(std::ceil(strip.width()));
}

double BVMacTaskOverviewCell::titleHeightForWidth(double width) const
{
    // An empty title is measured by its prompt, so that an insert row is high enough for the
    // prompt when it wraps in a narrow window.
    if (titleView_->stringValue().isEmpty() && !titleView_->placeholderString().isEmpty()) {
        const QSizeF size
            = titleView_->boundingSizeOfText(titleView_->placeholderString(), width - 4);
        return std::ceil(float(size.height() + 4));
    }
    return preferredHeightForWidthOfLabelView(width, *titleView_);
}

// Adds up the lines the row will show and never goes below 44. A title of 17 points with a project
// line of 14 gives 17 + 3 + 14 + 2 = 36 and so 44; a title of 40 gives 59. Measuring builds the
// project field, and the notes field when there are notes to show, as their heights come from the
// controls themselves.
double BVMacTaskOverviewCell::rowHeightForContentWidth(double width)
{
    const int64_t title = titleWidthForContentWidth(int64_t(std::trunc(width)));
    double height = titleHeightForWidth(double(title)) + 3;
    if (!hideProjectChoiceView_)
        height += preferredHeightForWidthOfTextChoiceField(std::ceil(title / 2.0),
                                                           *buildProjectChoiceView())
            + 2;
    if ((!hideDescriptionView_ || alwaysShowNotesFlag) && !notesText().isEmpty())
        height += preferredHeightForWidthOfLabelView(double(title), *buildDescriptionView());
    return std::max(44.0, height);
}

QRectF BVMacTaskOverviewCell::rectForAccessoryViewWithCellWidth(double)
{
    // Fixed whatever the cell's width. In a row of the minimum height the icon sits in the middle:
    // 14 points above, 16 of icon, 14 below. In a higher row it stays beside the first line of the
    // title.
    return QRectF(17, 14, 16, 16);
}

// Places the strip from the right edge inwards with r, then the category from the left with l, and
// gives the title what lies between; project line and notes go below the title at its left edge.
// For the controls a row can draw itself, each place is either kept in drawn_ or given to a
// widget.
void BVMacTaskOverviewCell::layoutContentView(const QRectF& contentRect)
{
    BVMacTableViewCell::layoutContentView(contentRect);
    // The drawn places of the last layout must go first. A control that no longer fits is simply
    // not given a new one, and would otherwise still be painted at its old spot.
    drawn_ = DrawnPlaces();
    const Strip strip
        = stripForWidth(stripRoomForContentWidth(contentRect.width(), contentRect.x()));
    double r = contentRect.width() - 12;
    if (!strip.flag) {
        if (flagView_)
            flagView_->setHidden(true);
    } else {
        // Each column first moves r left by its full width and then places the control from there.
        // In a content width of 600 the flag's column starts at 568 and its icon at 569.
        r -= 20;
        const QRectF frame(r + 1, 12, 18, 18);
        // When the row draws the flag itself, its place has been noted and nothing is built.
        // Otherwise the widget is needed: it exists already, or the row is showing its controls.
        // The same test serves the other controls with a drawn place.
        if (!keepDrawnPlace(flagView_, drawn_.flag, frame)) {
            buildFlagView();
            flagView_->setFrame(frame);
            flagView_->setHidden(isPlaceholderCell());
        }
    }
    if (!strip.priority) {
        if (priorityView_)
            priorityView_->setHidden(true);
    } else {
        r -= strip.priorityWidth;
        // The icon keeps its place in a full column and is centred in a narrowed one.
        const double x = strip.priorityWidth >= 80 ? r + 32 : r + (strip.priorityWidth - 16) / 2;
        const QRectF frame(x, 14, 16, 16);
        if (!keepDrawnPlace(priorityView_, drawn_.priority, frame)) {
            buildPriorityView();
            priorityView_->setFrame(frame);
            priorityView_->setHidden(isPlaceholderCell());
        }
    }
    // The controls built on first need are built here when they show (or kept to draw, above
    // and below), and left unbuilt while hidden.
    if (!strip.due) {
        if (reminderIndicatorView_)
            reminderIndicatorView_->setHidden(true);
        if (dueView_)
            dueView_->setHidden(true);
        if (repeatIndicatorView_)
            repeatIndicatorView_->setHidden(true);
    } else {
        const bool noDue = !dueValue().isValid();
        // The indicators belong to a due date, so they are hidden without one and in lists that
        // show status dates. Their room in the strip is a separate matter and is taken off below
        // in either case.
        const bool indicators = strip.dueIndicators && !noDue && !showStatusChanged_;
        if (strip.dueIndicators)
            r -= 20;
        const QRectF reminderFrame(r, 14, 20, 16);
        // When the indicators do not show, the second test is not reached and drawn_.reminder
        // stays empty from the reset above, so nothing is painted. An existing widget still gets
        // its frame before it is hidden.
        if (!indicators
            || !keepDrawnPlace(reminderIndicatorView_, drawn_.reminder, reminderFrame)) {
            if (indicators)
                buildReminderIndicatorView();
            if (strip.dueIndicators && reminderIndicatorView_)
                reminderIndicatorView_->setFrame(reminderFrame);
            if (reminderIndicatorView_)
                reminderIndicatorView_->setHidden(!indicators);
        }
        r -= strip.dueWidth;
        const QRectF dueFrame(r, 14, strip.dueWidth, 18);
        if (!keepDrawnPlace(dueView_, drawn_.due, dueFrame)) {
            buildDueView();
            dueView_->setFrame(dueFrame);
            dueView_->setHidden(isPlaceholderCell());
        }
        if (strip.dueIndicators)
            r -= 20;
        const QRectF repeatFrame(r, 14, 20, 16);
        if (!indicators || !keepDrawnPlace(repeatIndicatorView_, drawn_.repeat, repeatFrame)) {
            if (indicators)
                buildRepeatIndicatorView();
            if (strip.dueIndicators && repeatIndicatorView_)
                repeatIndicatorView_->setFrame(repeatFrame);
            if (repeatIndicatorView_)
                repeatIndicatorView_->setHidden(!indicators);
        }
    }
    if (strip.notes) {
        r -= 30;
        // The indicator is built only for a task with notes, although its 30 points are taken off
        // for every row, which keeps the columns to its left in line.
        if (!shown_.notesIndicatorHidden)
            buildIndicatorNotesView();
        if (indicatorNotesView_)
            indicatorNotesView_->setFrame(QRectF(r, 14, 30, 16));
    } else if (indicatorNotesView_) {
        // Out of sight without touching what enableNotesIndicator() decided.
        indicatorNotesView_->setFrame(QRectF(r, 14, 0, 16));
    }
    if (!strip.assigned) {
        if (assignedToNameView_)
            assignedToNameView_->setHidden(true);
    } else {
        r -= strip.assignedWidth;
        // The assignee has no drawn place: a row that shows one always has the widget, and
        // drawAsShown() paints it while the controls are hidden.
        buildAssignedToNameView()->setFrame(QRectF(r, 14, strip.assignedWidth, 18));
        assignedToNameView_->setHidden(false);
    }
    double l = double(leftEdge(contentRect.x()));
    if (hideCategoryChoiceView_) {
        if (categoryIndicatorView_)
            categoryIndicatorView_->setHidden(true);
        if (categoryOverlayView_)
            categoryOverlayView_->setHidden(true);
    } else {
        const QRectF frame(l, 5, 32, 32);
        if (!keepDrawnPlace(categoryIndicatorView_, drawn_.category, frame)) {
            buildCategoryIndicatorView();
            categoryIndicatorView_->setFrame(frame);
            categoryIndicatorView_->setHidden(isPlaceholderCell());
        }
        if (!keepDrawnPlace(categoryOverlayView_, drawn_.overlay, frame)) {
            buildCategoryOverlayView();
            categoryOverlayView_->setFrame(frame);
            categoryOverlayView_->setHidden(false);
        }
        l += 32;
    }
    l += 2;
    // What is left between the two sides. titleWidthForContentWidth() predicts this width for the
    // row height, so a change to any column here has to be made in Strip::width() too.
    const double titleWidth = std::trunc(r - l);
    const double titleHeight = std::trunc(titleHeightForWidth(titleWidth));
    titleView_->setFrame(QRectF(l, 3, titleWidth, titleHeight));

    double y = titleHeight;
    if (hideProjectChoiceView_) {
        if (projectChoiceView_)
            projectChoiceView_->setHidden(true);
    } else {
        // Measured again from the field, as a project name can have changed since the row height
        // was worked out.
        const QSizeF size = preferredSizeForTextChoiceField(*buildProjectChoiceView());
        projectChoiceView_->setFrame(QRectF(l, y, size.width(), size.height()));
        projectChoiceView_->setHidden(isPlaceholderCell());
        y += size.height() + 2;
    }
    // Notes are left out when the row's kind hides them, unless the setting asks for them and the
    // task has some. A kind that shows notes keeps the field even when it is empty, so that there
    // is somewhere to type.
    if ((hideDescriptionView_ && !alwaysShowNotesFlag)
        || (hideDescriptionView_ && notesText().isEmpty())) {
        if (descriptionView_)
            descriptionView_->setHidden(true);
    } else {
        const double width = std::trunc(titleWidth);
        const double height
            = std::trunc(preferredHeightForWidthOfLabelView(width, *buildDescriptionView()));
        descriptionView_->setFrame(QRectF(l, y, width, height));
        descriptionView_->setHidden(isPlaceholderCell());
    }

    chainKeyViews();
}

void BVMacTaskOverviewCell::chainKeyViews()
{
    // The keyboard goes title, due date, notes, as far as they show; a due date the row draws
    // joins once built.
    setFirstKeyView(titleView_);
    platform::View* last = titleView_;
    if (!hideDueView_ && dueView_) {
        last->setNextKeyView(dueView_);
        last = dueView_;
    }
    if (!hideDescriptionView_) {
        last->setNextKeyView(descriptionView_);
        last = descriptionView_;
    }
    last->setNextKeyView(nullptr);
    setLastKeyView(last);
}

// Controls drawn until a person turns to the row.

void BVMacTaskOverviewCell::drawControlsUntilTurnedTo(bool showWhenSelected)
{
    // Taken over even if the row already draws its controls, so a second call can change what a
    // selection does without hiding anything anew.
    showWhenSelected_ = showWhenSelected;
    if (!controlsShown_)
        return;
    controlsShown_ = false;
    // Hiding the content view takes all its controls off the screen at once without changing their
    // own hidden states. drawAsShown() relies on that: it skips only subviews that are hidden
    // themselves, and so still tells a control that should be painted from one that should not.
    contentView()->setHidden(true);
    if (platform::View* status = accessoryView()) {
        status->setHidden(true);
        // Tells drawUnshownControls() to paint the status icon, and showControls() that it has to
        // bring the view back.
        setAccessoryDrawnByCell(true);
    }
}

// Turns the painted row into one of real widgets. Nothing in the row's own event handlers goes
// back: leaving it with the mouse or deselecting it keeps the widgets, and only
// drawControlsUntilTurnedTo() hides them again.
void BVMacTaskOverviewCell::showControls()
{
    if (controlsShown_)
        return;
    // Set before anything is built, so that a layout running from here on gives its places to
    // widgets and notes no new drawn ones.
    controlsShown_ = true;
    // Into the places the row drew them in, before they show.
    if (!drawn_.category.isNull())
        buildCategoryIndicatorView();
    if (!drawn_.overlay.isNull())
        buildCategoryOverlayView();
    if (!drawn_.due.isNull())
        buildDueView();
    if (!drawn_.repeat.isNull())
        buildRepeatIndicatorView();
    if (!drawn_.reminder.isNull())
        buildReminderIndicatorView();
    if (!drawn_.priority.isNull())
        buildPriorityView();
    if (!drawn_.flag.isNull())
        buildFlagView();
    if (accessoryDrawnByCell()) {
        setAccessoryDrawnByCell(false);
        accessoryView()->setHidden(false);
    }
    // Comes after all the building, so that the widgets appear together and not one by one.
    contentView()->setHidden(false);
    // The background has to be painted once more without the drawn copies, which would otherwise
    // stay visible behind the widgets.
    setNeedsDisplay();
}

void BVMacTaskOverviewCell::drawUnshownControls(QPainter& painter)
{
    if (controlsShown_)
        return;
    // In the order they stack: the content view's controls, then the status icon above them.
    drawAsShown(painter, *contentView());
    drawUnbuiltControls(painter);
    if (accessoryDrawnByCell())
        drawAsShown(painter, *accessoryView());
}

bool BVMacTaskOverviewCell::keepDrawnPlace(const platform::View* built, QRectF& place,
                                           const QRectF& frame) const
{
    // Writes the place in both cases: the frame when the row is to draw the control, an empty
    // rectangle when a widget exists or is wanted. An empty place thus means that there is nothing
    // to draw, and the answer tells the layout whether it can do without the widget.
    place = built || controlsShown_ ? QRectF() : frame;
    return !place.isNull();
}

bool BVMacTaskOverviewCell::placeDrawnControl(platform::View* control)
{
    // Hidden in the insert row as the layout hides them there.
    const std::pair<platform::View*, QRectF*> places[] = {
        {categoryIndicatorView_, &drawn_.category}, {categoryOverlayView_, &drawn_.overlay},
        {dueView_, &drawn_.due},
        {repeatIndicatorView_, &drawn_.repeat},     {reminderIndicatorView_, &drawn_.reminder},
        {priorityView_, &drawn_.priority},          {flagView_, &drawn_.flag}};
    // Only the seven controls with a drawn place can match. For any other, and for one whose place
    // is empty, the answer is false and placeBuiltControl() goes on to its other ways.
    for (const auto& [built, place] : places) {
        if (built != control || place->isNull())
            continue;
        control->setFrame(*place);
        // Overlay, repeat and reminder are not in the list because the layout does not hide them
        // for being in an insert row; the two indicators get a drawn place only when they are to
        // show.
        control->setHidden(isPlaceholderCell()
                           && (place == &drawn_.category || place == &drawn_.due
                               || place == &drawn_.priority || place == &drawn_.flag));
        *place = QRectF();
        return true;
    }
    return false;
}

void BVMacTaskOverviewCell::drawUnbuiltControls(QPainter& painter) const
{
    // Each as its control would paint itself inside the content view: in its frame's pixel
    // rectangle (edges rounded as a widget's are), clipped there, an image centred.
    const auto drawIn = [&painter](const QRectF& frame, const auto& drawing) {
        // Both edges are rounded and the size is their difference, so neighbours that share an
        // edge still meet. A frame from 10.4 to 26.7 becomes 10 to 27, 17 pixels wide, although
        // its width of 16.3 alone would round to 16.
        const QPoint topLeft(int(std::lround(frame.left())), int(std::lround(frame.top())));
        const QSize size(int(std::lround(frame.right())) - topLeft.x(),
                         int(std::lround(frame.bottom())) - topLeft.y());
        painter.save();
        painter.translate(topLeft);
        painter.setClipRect(QRect(QPoint(0, 0), size), Qt::IntersectClip);
        drawing(QRectF(QPointF(0, 0), frame.size()));
        painter.restore();
    };
    const auto draw = [&painter, &drawIn](const platform::Image& image, const QRectF& frame) {
        // An empty frame means the control is built, or has no place in the current layout. In the
        // first case drawAsShown() has painted it already, and drawing it here would paint it
        // twice.
        if (frame.isNull() || image.isNull())
            return;
        drawIn(frame, [&](const QRectF& bounds) {
            platform::ImageView::drawCentred(painter, image, bounds);
        });
    };
    const QRect content = contentView()->geometry();
    painter.save();
    painter.translate(content.topLeft());
    painter.setClipRect(QRect(QPoint(0, 0), content.size()), Qt::IntersectClip);
    // In their stacking order; none of them reaches another control.
    if (!isPlaceholderCell())
        draw(categoryImageShown(), drawn_.category);
    draw(overlayImageShown(), drawn_.overlay);
    if (!isPlaceholderCell() && !drawn_.due.isNull()) {
        // As the date field draws its text: 2 points in from each side, not editable.
        drawIn(drawn_.due, [&](const QRectF& bounds) {
            // The text, font, colour and truncation must match what buildDueView() gives the
            // field, or the date would visibly jump when the widget takes over.
            platform::TextField::drawText(
                painter, bounds.adjusted(2, 0, -2, 0), shown_.dueText, dueFont(),
                BVMacColorNamed(QStringLiteral("TasksCellDescription")),
                platform::TextField::Alignment::Natural,
                platform::TextField::LineBreakMode::TruncatingTail);
        });
    }
    // The indicators show their image only for a repeat rule other than none or a reminder.
    if (shown_.repeat && *shown_.repeat > 0)
        draw(platform::Image::named(QStringLiteral("icon-recurring")), drawn_.repeat);
    if (shown_.reminderSet && shown_.reminderTime.isValid())
        draw(platform::Image::named(QStringLiteral("icon-reminder")), drawn_.reminder);
    if (!isPlaceholderCell()) {
        draw(priorityImageShown(), drawn_.priority);
        draw(flagImageShown(), drawn_.flag);
    }
    painter.restore();
}

void BVMacTaskOverviewCell::redrawUnshownControls()
{
    // Widgets on screen repaint themselves when their values change; only the painted copies need
    // the whole row drawn again.
    if (!controlsShown_)
        setNeedsDisplay();
}

void BVMacTaskOverviewCell::setSelected(bool selected)
{
    BVMacTableViewCell::setSelected(selected);
    // Losing the selection does not hide the controls again, and without showWhenSelected_ a
    // selection leaves the row as it is painted.
    if (selected && showWhenSelected_)
        showControls();
}

void BVMacTaskOverviewCell::mouseEntered(const platform::Event& event)
{
    BVMacTableViewCell::mouseEntered(event);
    showControls();
}

// The first press on a painted row has no widget to land on, so the row shows its controls and
// passes the press to the one under the pointer. True means a control got it. False leaves the
// press to the base class: the controls were already showing, the press hit the bare row, or it is
// the forwarded one coming back.
bool BVMacTaskOverviewCell::pressShownControl(const platform::Event& event, bool right)
{
    // A press handed on comes back up through the control's superviews: not a new one.
    if (forwarding_)
        return false;
    // A new press forgets the control of the last one, in case its release never arrived, so that
    // later drags do not go to the wrong widget.
    pressedControl_.clear();
    if (controlsShown_)
        return false;
    showControls();
    // Where the press would have gone had they shown: the widget under it.
    const QPointF at = convertPointFromView(event.locationInWindow(), nullptr);
    // Works only after showControls(), because childAt() finds visible widgets only.
    auto* control = qobject_cast<platform::View*>(childAt(at.toPoint()));
    if (!control || control == this)
        return false;
    // Qt keeps sending the rest of this press to the row, which received it, so the control is
    // remembered for the drags and the release that follow.
    pressedControl_ = control;
    // The control may end this row (a menu's choice reloads the list).
    const QPointer<BVMacTaskOverviewCell> self(this);
    forwarding_ = true;
    if (right)
        control->rightMouseDown(event);
    else
        control->mouseDown(event);
    // The flag lives in the row, so it may be written only if the row has survived the control's
    // handling of the press.
    if (self)
        forwarding_ = false;
    return true;
}

bool BVMacTaskOverviewCell::forwardToPressedControl(
    const platform::Event& event, void (platform::View::*handler)(const platform::Event&),
    bool last)
{
    // Nothing to do when no press was passed on, or when its control has been destroyed since; the
    // base class then handles the event. An event coming back from the control during forwarding
    // is refused as well, which prevents an endless loop.
    if (forwarding_ || !pressedControl_)
        return false;
    const QPointer<platform::View> control = pressedControl_;
    // Forgotten before the handler runs and not after, as the handler may destroy the row. The
    // local pointer keeps the target for the call.
    if (last)
        pressedControl_.clear();
    const QPointer<BVMacTaskOverviewCell> self(this);
    forwarding_ = true;
    (control.data()->*handler)(event);
    if (self)
        forwarding_ = false;
    return true;
}

void BVMacTaskOverviewCell::mouseDown(const platform::Event& event)
{
    if (!pressShownControl(event, false))
        BVMacTableViewCell::mouseDown(event);
}

void BVMacTaskOverviewCell::mouseUp(const platform::Event& event)
{
    if (!forwardToPressedControl(event, &platform::View::mouseUp, true))
        BVMacTableViewCell::mouseUp(event);
}

void BVMacTaskOverviewCell::mouseDragged(const platform::Event& event)
{
    // A drag keeps the pressed control, since more drags and the release are still to come.
    if (!forwardToPressedControl(event, &platform::View::mouseDragged, false))
        BVMacTableViewCell::mouseDragged(event);
}

void BVMacTaskOverviewCell::rightMouseDown(const platform::Event& event)
{
    if (!pressShownControl(event, true))
        BVMacTableViewCell::rightMouseDown(event);
}

void BVMacTaskOverviewCell::rightMouseUp(const platform::Event& event)
{
    if (!forwardToPressedControl(event, &platform::View::rightMouseUp, true))
        BVMacTableViewCell::rightMouseUp(event);
}

bool BVMacTaskOverviewCell::becomeFirstResponder()
{
    // Keyboard focus counts as turning to the row: its fields must be real widgets before the
    // focus can move on to them.
    showControls();
    return BVMacTableViewCell::becomeFirstResponder();
}

void BVMacTaskOverviewCell::activateField(platform::TextField* field)
{
    // An edit needs the field's own widget.
    showControls();
    BVMacTableViewCell::activateField(field);
}

void BVMacTaskOverviewCell::drawCellDecorations(QPainter& painter)
{
    // The line is drawn for the full height of the row, so that it runs on unbroken from one row
    // to the next. An offset below zero means the row has none, as in leftEdge().
    if (accessoryLineColor_.isValid() && accessoryLineOffset_ >= 0)
        painter.fillRect(QRectF(accessoryLineOffset_, 0, 1, frame().height()), accessoryLineColor_);
    if (!isPlaceholderCell())
        return;
    const QRectF content = contentView()->frame();
    const QRectF title = titleView_->frame();
    // The title's frame is in the content view's coordinates and the painter in the cell's, hence
    // the sum. The marker therefore follows the title wherever the last layout put it.
    const QRectF marker(content.x() + title.x(), content.y() + title.y() + 2, title.width(),
                        title.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    // Half a point inwards on each side puts the middle of the 1-point border on pixel centres,
    // which keeps it inside the marker and sharp.
    path.addRoundedRect(marker.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.fillPath(path, insertSubjectBackgroundColor_);
    QPen pen(insertSubjectBorderColor_, 1);
    pen.setDashPattern({3, 2});
    pen.setDashOffset(0);
    painter.strokePath(path, pen);
    painter.restore();
}

// Reuse and keys.

void BVMacTaskOverviewCell::prepareForReuse()
{
    // A half-typed text must not land in the task this cell shows next.
    for (platform::TextField* field : findChildren<platform::TextField*>())
        if (field->currentEditor())
            endEditingQuietly(field, this);
    BVMacTableViewCell::prepareForReuse();
    fetchChoiceSets();
    // Defaults first, then the kind's own flags: the other way round resetFlags() would wipe out
    // what applyKindFlags() has set.
    resetFlags();
    applyKindFlags();
}

bool BVMacTaskOverviewCell::interpretCommandKey(char16_t character)
{
    platform::log(QStringLiteral("COMMAND KEY: %1").arg(QChar(character)));
    return false;
}

// Title commands.

void BVMacTaskOverviewCell::didEditTextInField(platform::TextField* field)
{
    // Only the title takes commands. Text in the notes or the assignee field that looks like one
    // stays plain text.
    if (field != titleView_ || titleView_->stringValue().isEmpty())
        return;
    QStringList tags;
    QString assignee;
    // Splits the typed title into the commands found and the text to keep. What follows only
    // changes the controls, overriding values the person had set there; the task gets them when
    // inlineEditTask() reads the row.
    const QString text = BVCommandParser::parseText(titleView_->stringValue(), tags, assignee);
    if (BVCommandParser::commandFlagged(tags))
        setFlagged(true);
    const int64_t priority = BVCommandParser::commandPriority(tags);
    if (priority != -1)
        setPriorityValue(priority);
    const QDateTime due = BVCommandParser::commandDate(tags);
    if (due.isValid())
        setDueValue(due);
    const int64_t projectId = BVCommandParser::commandProjectId(tags);
    if (projectId > 0) {
        // Looked up in the list this field offers (the Archive offers archived projects too).
        buildProjectChoiceView()->setChoiceValue(choiceValueOfId(projectId));
        // An insert row takes over the category of the project named in its title, while an
        // existing task keeps the one it has.
        if (isPlaceholderCell())
            if (const auto project = BVObjectManager::projectWithId(projectId))
                categoryIndicatorView()->setChoiceValue(choiceValueOfId(project->categoryRef()));
    }
    // The three category settings run from weakest to strongest. In an insert row whose title
    // names a project, a category and an assignee, the project's category is set first, then
    // replaced by the named one, and the waiting-for category set for the assignee is what
    // remains.
    const int64_t categoryId = BVCommandParser::commandCategoryId(tags);
    if (categoryId > 0)
        categoryIndicatorView()->setChoiceValue(choiceValueOfId(categoryId));
    if (!assignee.isEmpty()) {
        categoryIndicatorView()->setChoiceValue(
            choiceValueOfId(BVObjectManager::categoryWaitingForId()));
        buildAssignedToNameView()->setStringValue(QStringLiteral("@") + assignee);
    }
    titleView_->setStringValue(text);
}

// The change road.

void BVMacTaskOverviewCell::controlActionInvoked(QObject* sender)
{
    // Choice 8 opens the popover and reports nothing yet, because the rule is still to be chosen.
    // The report comes from customRepeatControllerDidChooseRepeat(), and a cancel puts the old
    // choice back. All other changes go straight to the base class.
    if (sender && sender == repeatIndicatorView_ && repeatIndicatorView_->choiceIndex() == 8) {
        QDateTime date = dueValue();
        // The popover needs a date to start from; a task without one gets today for this purpose
        // only, and its due date is not changed here.
        if (!date.isValid())
            date = EXDateFactory::today(EXCalendar::currentCalendar());
        if (customRepeatController_)
            customRepeatController_->showCustomRepeatPopoverRelativeToRect(
                repeatIndicatorView_->frame(), contentView(), date);
        return;
    }
    BVMacTableViewCell::controlActionInvoked(sender);
}

void BVMacTaskOverviewCell::customRepeatControllerDidChooseRepeat(BVCustomRepeatPopover&)
{
    // A repeating task needs a date to repeat from, so one without a due date becomes due today.
    // This happens before the report below, so that the date is read from the row together with
    // the rule.
    if (!dueValue().isValid())
        setDueValue(EXDateFactory::today(EXCalendar::currentCalendar()));
    // Calls the base class directly: this class's own version would see choice 8 on the same
    // control and open the popover again instead of reporting the change.
    BVMacTableViewCell::controlActionInvoked(buildRepeatIndicatorView());
}

void BVMacTaskOverviewCell::customRepeatControllerDidCancelRepeat(BVCustomRepeatPopover& popover)
{
    // Back to the values configureWithTask() took from the task. Without this the control would go
    // on showing the custom choice, and the next inlineEditTask() would write it, along with the
    // abandoned numbers, into the task.
    buildRepeatIndicatorView()->setChoiceIndex(repeat_);
    popover.setRepeatFrequency(repeatFrequency_);
    popover.setRepeatInterval(repeatInterval_);
    popover.setRepeatOccurrences(repeatOccurrences_);
}

void BVMacTaskOverviewCell::textChoiceFieldDidSelectNavigation(BVMacTextChoiceField* field)
{
    // The Projects tool lists the projects that are not archived, in that list's order; a
    // project it does not list (an archived one) has no row to go to.
    if (!field || field != projectChoiceView_ || !BVApplicationDelegate::instance())
        return;
    const QVariant value = projectChoiceView_->choiceValue();
    if (!value.isValid())
        return;
    // The value is read as an id and written out again, so that a number and its text form both
    // match the list, whose items are looked up by text.
    const int64_t index = BVObjectManager::projectChoiceSet()->indexForItemWithValue(
        choiceValueOfId(idOfChoice(value)));
    if (index >= 0)
        BVApplicationDelegate::instance()->switchToProjectsToolSelectingProjectAtIndex(index);
}
