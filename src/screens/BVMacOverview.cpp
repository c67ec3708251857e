/*
 * Joins an overview controller to its Mac views: a split view with an optional navigation table,
 * and a container with the search bar and title bar. buildWithFrame must run before setController,
 * which fills the split view and makes this object the navigation table's delegate and data
 * source. Events from the table and bars then go to the controller, which is held weakly and
 * locked for each call; cells, header views and colours come from delegate_. The controller's
 * changes come back through the setters and row operations. Table callbacks check that the
 * navigation table is asking before they pass a call on.
 */
#include "screens/BVMacOverview.h"

#include "model/BVBadgeManager.h"
#include "overview/BVAction.h"
#include "overview/BVOverviewCell.h"
#include "screens/BVMacProgressSheet.h"
#include "toolkit/BVMacImage.h"
#include "toolkit/BVMacPaintWatch.h"
#include "values/EXChoiceList.h"

#include <QPointer>

namespace {

constexpr double kNavigationWidth = 200;
// Height of the search bar while it is shown. Hidden, it stays in the container with height 0.
constexpr double kSearchBarHeight = 40;
// Width and height both follow the parent view.
constexpr unsigned kSizable =
    platform::View::AutoresizeFlexibleWidth | platform::View::AutoresizeFlexibleHeight;

// Deletes a part that never joined the view tree (the tree deletes the others).
void deleteIfOutsideTree(platform::View* view)
{
    if (view && !view->superview())
        delete view;
}

} // namespace

// The controller names sections by index set, while the table's section operations take a list.
QList<int64_t> BVMacOverview::sectionList(const BVIndexSet& sections)
{
    return QList<int64_t>(sections.begin(), sections.end());
}

// The scroll view has no parent yet. The caller puts it into a tree, which from then on owns it.
BVMacScrollView* BVMacOverview::createTableScrollView(const QRectF& frame)
{
    auto* scrollView = new BVMacScrollView(frame);
    scrollView->setAutoresizesSubviews(true);
    scrollView->setAutoresizingMask(kSizable);
    scrollView->setHasVerticalScroller(true);
    scrollView->setHasHorizontalScroller(false);
    scrollView->setAutohidesScrollers(true);
    return scrollView;
}

// Makes no subviews. buildWithFrame does that, and has to run before setController, which uses the
// split view and the container without a null check.
BVMacOverview::BVMacOverview(const QRectF& frame)
    : BVMacBackgroundView(frame)
{
}

BVMacOverview::~BVMacOverview()
{
    // A sheet never shown has no parent window to take it.
    delete progressSheet_;
    // The tables and bars may still report while the tree goes; they report to nobody.
    for (BVMacTableView* table : findChildren<BVMacTableView*>()) {
        // A table may report to another object; such a link is left alone.
        if (table->dataSource() == this)
            table->setDataSource(nullptr);
        if (table->delegate() == this)
            table->setDelegate(nullptr);
    }
    // Without navigation this table never joins the view tree, so the search through the children
    // above does not find it. It is null if buildWithFrame never ran.
    if (navigationTableView_) {
        navigationTableView_->setDataSource(nullptr);
        navigationTableView_->setDelegate(nullptr);
    }
    if (overviewContainer_)
        overviewContainer_->setDelegate(nullptr);
    if (overviewSearchBar_)
        overviewSearchBar_->setDelegate(nullptr);
    if (overviewTitleBar_)
        overviewTitleBar_->setDelegate(nullptr);
    if (navigationToolbar_)
        navigationToolbar_->setDelegate(nullptr);
    // The controller may have been given another overview in the meantime, and that link must
    // survive this one's end.
    if (auto controller = controller_.lock(); controller && controller->overview() == this)
        controller->setOverview(nullptr);
    // The table stays outside the tree when the controller has no navigation, the container when
    // setController never got a controller. With a superview, the tree deletes them, and deleting
    // here as well would free them twice.
    deleteIfOutsideTree(navigationTableView_);
    deleteIfOutsideTree(overviewContainer_);
}

// Makes the parts and links them to each other, but shows none of the controller's data yet. The
// container and the navigation table remain outside the split view until setController knows
// whether there is a navigation pane.
void BVMacOverview::buildWithFrame(const QRectF& frame)
{
    // Subviews are placed relative to this view, so the origin of the frame is dropped and its
    // size kept.
    const QRectF bounds(0, 0, frame.width(), frame.height());
    setAutoresizesSubviews(true);
    setAutoresizingMask(kSizable);

    splitView_ = new BVMacSplitView(bounds);
    splitView_->setVertical(true);
    // The panes meet without a visible gap.
    splitView_->setDividerThickness(0);
    // Its own adjustSubviews sizes the panes: the list keeps its width.
    splitView_->setAutoresizesSubviews(false);
    splitView_->setAutoresizingMask(kSizable);
    addSubview(splitView_);

    overviewContainer_ = createOverviewContainerWithFrame(bounds);
    overviewContainer_->setAutoresizingMask(kSizable);
    overviewContainer_->setLayoutMode(BVMacContainerView::VerticalLayout);

    overviewSearchBar_ = createOverviewSearchBar();
    overviewSearchBar_->setDelegate(this);
    overviewContainer_->addSubview(overviewSearchBar_);
    // The bar shows nothing at height 0: its field and button are made once the overview's
    // first picture is on its way, or when a person searches before that. No time limit: a slow
    // start must not make them ahead of that picture, and an overview never shown makes them
    // when they are first asked for.
    BVMacPaintWatch::afterNextPaint(
        this,
        [bar = QPointer<BVMacSearchBar>(overviewSearchBar_)] {
            // The work may run after the bar is gone; the QPointer is null by then and nothing is
            // built.
            if (bar)
                bar->buildContent();
        },
        -1);

    overviewTitleBar_ = createOverviewTitleBar();
    overviewTitleBar_->setDelegate(this);
    overviewContainer_->addSubview(overviewTitleBar_);
    // The title bar is both a subview and the container's header view, so it has to be made before
    // this call.
    overviewContainer_->setHeaderView(overviewTitleBar_);

    // Agrees with the height 0 from createOverviewSearchBar. showOverviewSearchBar and
    // hideOverviewSearchBar compare against this flag, so flag and height must change together.
    overviewSearchBarVisible_ = false;

    // Made even if the controller turns out to have no navigation. The navigation methods below
    // can therefore use the table without a null check once this has run.
    navigationTableView_ = new BVMacTableView(frame);
    navigationTableView_->setAutoReuseCells(true);
    // A click on the empty part of the list keeps the chosen project or category.
    navigationTableView_->setClearSelectionOnBackgroundClick(false);
}

BVMacEmptyContainerView* BVMacOverview::createOverviewContainerWithFrame(const QRectF& frame)
{
    auto* container = new BVMacEmptyContainerView(frame);
    container->setLayoutMode(BVMacContainerView::VerticalLayout);
    container->setDelegate(this);
    return container;
}

BVMacSearchBar* BVMacOverview::createOverviewSearchBar()
{
    auto* searchBar = new BVMacSearchBar(QRectF());
    // Height 0 is the hidden state; showOverviewSearchBar gives the bar its room.
    searchBar->setHeight(0);
    return searchBar;
}

BVMacTitleBar* BVMacOverview::createOverviewTitleBar()
{
    return new BVMacTitleBar(QRectF());
}

// Gives the bar its first title from the controller of the overview passed in. It does nothing
// without a bar, an overview or a live controller, so setController stores the controller before
// calling it.
void BVMacOverview::initOverviewTitleBar(BVMacTitleBar* titleBar, BVMacOverview* overview)
{
    auto controller = overview ? overview->lockedController() : nullptr;
    if (titleBar && controller)
        titleBar->setTitle(controller->overviewTitle());
}

// Offers no view for printing.
platform::View* BVMacOverview::printableViewForOverview()
{
    return nullptr;
}

void BVMacOverview::didDoubleClickOnEmptyContainerView(BVMacEmptyContainerView*)
{
}

// Ties the controller and this view together and puts the panes into the split view. A null
// controller only clears the stored link; the views stay as they are.
void BVMacOverview::setController(const std::shared_ptr<BVOverviewController>& controller)
{
    controller_ = controller;
    if (!controller)
        return;
    // Set before the panes are built, so that the controller already knows its view when it is
    // asked for actions and titles.
    controller->setOverview(this);
    platform::View* pane = controller->hasNavigation() ? buildNavigationPane(*controller)
                                                       : nullptr;
    // Follows buildNavigationPane, which adds its own pane to the split view. The navigation pane
    // thus comes first and the container second.
    splitView_->addSubview(overviewContainer_);
    initOverviewTitleBar(overviewTitleBar_, this);
    if (controller->hasNavigation()) {
        // The list keeps its width when the window grows; the task list takes the change.
        splitView_->setSidebarView(pane);
        // Sets the divider with index 0, between the two panes, to the width of the list.
        splitView_->setPosition(kNavigationWidth, 0);
    }
    // Linked once controller_ is stored and the table has its place, so the first questions the
    // table asks can be answered.
    navigationTableView_->setDelegate(this);
    navigationTableView_->setDataSource(this);
    // The split view does not resize its subviews by itself, as buildWithFrame turned that off, so
    // the panes get their sizes here.
    splitView_->adjustSubviews();
    setNeedsDisplay(true);
}

// Stacks a title bar, the scrolling list and a toolbar in a new pane and adds it to the split
// view, which then owns it. Title bar and toolbar start hidden with height 0, which leaves the
// pane to the list.
platform::View* BVMacOverview::buildNavigationPane(BVOverviewController& controller)
{
    const double height = frame().height();
    auto* pane = new BVMacContainerView(QRectF(0, 0, kNavigationWidth, height));
    pane->setLayoutMode(BVMacContainerView::VerticalLayout);
    pane->setAutoresizesSubviews(true);
    pane->setAutoresizingMask(kSizable);
    splitView_->addSubview(pane);

    navigationTitleBar_ = new BVMacTitleBar(QRectF());
    navigationTitleBar_->setHeight(0);
    navigationTitleBar_->setHidden(true);
    pane->addSubview(navigationTitleBar_);

    navigationScrollView_ = createTableScrollView(QRectF(0, 0, kNavigationWidth, height));
    pane->addSubview(navigationScrollView_);
    // The navigation table joins the view tree here, so the destructor no longer deletes it
    // itself.
    navigationScrollView_->setDocumentView(navigationTableView_);

    navigationToolbar_ = new BVMacContextToolbar(QRectF(0, 0, kNavigationWidth, 44));
    navigationToolbar_->setHeight(0);
    navigationToolbar_->setHidden(true);
    pane->addSubview(navigationToolbar_);
    navigationToolbar_->removeAllItems();
    // Each item keeps the controller's own index, even when an action before it is missing. If
    // action 1 of three is null, the items carry 0 and 2, and didSelectItemWithIndex can hand the
    // number straight back to the controller.
    for (int64_t i = 0; i < controller.countNavigationActions(); ++i) {
        const std::shared_ptr<BVAction> action = controller.navigationActionAtIndex(i);
        if (!action)
            continue;
        auto item = std::make_shared<BVMacContextToolbarItem>(i, action->identifier());
        item->setTitle(action->title());
        item->setIcon(drawableImage(action->icon()));
        navigationToolbar_->addItem(item);
    }
    // didSelectItemWithIndex knows the navigation toolbar by this identifier; without it, a click
    // would count as an action of the overview.
    navigationToolbar_->setToolbarIdentifier(navigationToolbarIdentifier_);
    navigationToolbar_->setDelegate(this);
    pane->setNeedsApplyLayout();
    return pane;
}

// Takes the representation that fits the screen's scale at the time of the call. A null image, or
// one that is not a BVMacImage, gives an empty QImage, so callers need no check of their own.
QImage BVMacOverview::drawableImage(const std::shared_ptr<BVImage>& image) const
{
    auto macImage = std::dynamic_pointer_cast<BVMacImage>(image);
    return macImage ? macImage->macImage().representationForScale(devicePixelRatioF()) : QImage();
}

// Null for a null cell and for a cell of another kind.
BVOverviewCell* BVMacOverview::overviewCell(BVMacTableViewCell* cell)
{
    return dynamic_cast<BVOverviewCell*>(cell);
}

// The navigation side of BVOverview.

void BVMacOverview::setNavigationTitle(const QString& title)
{
    // The bar exists only after buildNavigationPane, so a title set without navigation is dropped.
    if (navigationTitleBar_)
        navigationTitleBar_->setTitle(title);
}

// The row and section operations pass the controller's changes on to the table. tableAnimation
// turns the controller's animation number into the table's own kind.
void BVMacOverview::reloadNavigationRowsAtIndexPaths(const QList<BVIndexPath>& paths,
                                                     int32_t animation)
{
    navigationTableView_->reloadRowsAtIndexPaths(paths, tableAnimation(animation));
}

void BVMacOverview::reloadNavigationSections(const BVIndexSet& sections, int32_t animation)
{
    navigationTableView_->reloadSections(sectionList(sections), tableAnimation(animation));
}

void BVMacOverview::insertNavigationRowsAtIndexPaths(const QList<BVIndexPath>& paths,
                                                     int32_t animation)
{
    navigationTableView_->insertRowsAtIndexPaths(paths, tableAnimation(animation));
}

void BVMacOverview::insertNavigationSections(const BVIndexSet& sections, int32_t animation)
{
    navigationTableView_->insertSections(sectionList(sections), tableAnimation(animation));
}

void BVMacOverview::deleteNavigationRowsAtIndexPaths(const QList<BVIndexPath>& paths,
                                                     int32_t animation)
{
    navigationTableView_->deleteRowsAtIndexPaths(paths, tableAnimation(animation));
}

void BVMacOverview::deleteNavigationSections(const BVIndexSet& sections, int32_t animation)
{
    navigationTableView_->deleteSections(sectionList(sections), tableAnimation(animation));
}

// Unlike inserting and deleting, moving takes no animation from the controller.
void BVMacOverview::moveNavigationRow(const BVIndexPath& from, const BVIndexPath& to)
{
    navigationTableView_->moveRowAtIndexPath(from, to);
}

void BVMacOverview::moveNavigationSection(int64_t from, int64_t to)
{
    navigationTableView_->moveSection(from, to);
}

void BVMacOverview::reloadNavigationData()
{
    navigationTableView_->reloadData();
}

void BVMacOverview::setNavigationNeedsDisplay()
{
    navigationTableView_->setNeedsDisplay(true);
}

std::optional<BVIndexPath> BVMacOverview::selectedNavigationRow() const
{
    return navigationTableView_->indexPathForSelectedRow();
}

// The index is a row of the first section: 3 means BVIndexPath(0, 3). For rows in other sections,
// use selectNavigationRowAtIndexPath.
void BVMacOverview::selectNavigationRowAtIndex(int64_t index)
{
    navigationTableView_->selectCellWithIndexPath(BVIndexPath(0, index));
}

void BVMacOverview::selectNavigationRowAtIndexPath(const BVIndexPath& path)
{
    navigationTableView_->selectCellWithIndexPath(path);
}

// Counts rows in the first section too, but goes through the table's performSelectRowAtIndexPath
// instead of selectCellWithIndexPath. The two calls are separate operations of the table and
// should not be swapped.
void BVMacOverview::performSelectNavigationRowAtIndex(int64_t index)
{
    navigationTableView_->performSelectRowAtIndexPath(BVIndexPath(0, index));
}

void BVMacOverview::performSelectNavigationRowAtIndexPath(const BVIndexPath& path)
{
    navigationTableView_->performSelectRowAtIndexPath(path);
}

int64_t BVMacOverview::navigationSectionHeaderHeight() const
{
    return navigationTableView_->sectionHeaderHeight();
}

void BVMacOverview::setNavigationSectionHeaderHeight(int64_t height)
{
    navigationTableView_->setSectionHeaderHeight(height);
}

// The title bar and the search bar.

void BVMacOverview::setOverviewTitle(const QString& title)
{
    // Like the other setters for the bars, this relies on buildWithFrame having made the bar.
    overviewTitleBar_->setTitle(title);
}

void BVMacOverview::setOverviewScopeLabel(const QString& label)
{
    overviewTitleBar_->setScopeLabel(label);
}

void BVMacOverview::setOverviewScopeValues(const QList<QVariant>& values)
{
    // The title bar draws icons from images; titles pass as they are.
    QVariantList shown;
    // Each value gives exactly one entry in the same order, so the index that didSelectScope
    // reports still fits the controller's list.
    for (const QVariant& value : values) {
        // The type must match exactly. A variant holding a pointer to a class derived from BVImage
        // would pass through unchanged.
        if (value.metaType() == QMetaType::fromType<std::shared_ptr<BVImage>>())
            shown.append(drawableImage(value.value<std::shared_ptr<BVImage>>()));
        else
            shown.append(value);
    }
    overviewTitleBar_->setScopeValues(shown);
}

void BVMacOverview::setOverviewActiveScopeIndex(int64_t index)
{
    overviewTitleBar_->setActiveScopeIndex(index);
}

void BVMacOverview::setOverviewHighlightedIconsForScopeValues(const BVImageMap& icons)
{
    QList<QImage> images;
    // An icon that can't be drawn becomes an empty image and keeps its place, so the ones after it
    // do not move up.
    for (const std::shared_ptr<BVImage>& icon : icons)
        images.append(drawableImage(icon));
    overviewTitleBar_->setHighlightedIconsForScopeValues(images);
}

void BVMacOverview::setOverviewStatusIcon(const std::shared_ptr<BVImage>& icon)
{
    overviewTitleBar_->setStatusIcon(drawableImage(icon));
}

void BVMacOverview::setOverviewStatusSpecial(bool special)
{
    overviewTitleBar_->setStatusSpecial(special);
}

void BVMacOverview::setOverviewStatusOverlayIcon(const std::shared_ptr<BVImage>& icon)
{
    overviewTitleBar_->setStatusOverlayIcon(drawableImage(icon));
}

void BVMacOverview::setOverviewFilterChoiceList(const std::shared_ptr<EXChoiceList>& list)
{
    overviewTitleBar_->filterButton()->setChoiceList(list);
}

void BVMacOverview::setOverviewFilterIconMap(const BVImageMap& icons)
{
    overviewTitleBar_->filterButton()->setIconMap(icons);
}

// Hands over the whole platform image and not a single representation, as drawableImage would.
// Without a Mac image the button gets an empty one.
void BVMacOverview::setOverviewFilterDefaultIcon(const std::shared_ptr<BVImage>& icon)
{
    auto macImage = std::dynamic_pointer_cast<BVMacImage>(icon);
    overviewTitleBar_->filterButton()->setChoiceListDefaultIcon(
        macImage ? macImage->macImage() : platform::Image());
}

// Asks for a new layout as well as a redraw, so that the places of the parts are worked out again
// and not just their pictures.
void BVMacOverview::updateOverviewStatus()
{
    overviewTitleBar_->setNeedsApplyLayout();
    overviewTitleBar_->setNeedsDisplay(true);
}

void BVMacOverview::setOverviewSearchTitle(const QString& title)
{
    // QString tells null from empty. The bar gets an empty caption instead of a null one;
    // placeholder and done label are treated the same way.
    overviewSearchBar_->setCaption(title.isNull() ? QString("") : title);
}

void BVMacOverview::setOverviewSearchPlaceholder(const QString& placeholder)
{
    overviewSearchBar_->setPlaceholder(placeholder.isNull() ? QString("") : placeholder);
}

void BVMacOverview::setOverviewSearchCategories(const QStringList& categories)
{
    overviewSearchBar_->setCategories(categories);
}

void BVMacOverview::setOverviewSearchDoneLabel(const QString& label)
{
    overviewSearchBar_->setDoneTitle(label.isNull() ? QString("") : label);
}

// Opens the bar by giving it height and having the container lay itself out again. A second call
// while it is open returns at once, so didAppear is called once for each showing.
void BVMacOverview::showOverviewSearchBar()
{
    if (overviewSearchBarVisible_)
        return;
    overviewSearchBarVisible_ = true;
    overviewSearchBar_->setHeight(kSearchBarHeight);
    overviewContainer_->setNeedsApplyLayout();
    overviewSearchBar_->didAppear();
}

// The reverse of showOverviewSearchBar, again with no effect when repeated. The bar keeps its
// place in the container and only loses its height.
void BVMacOverview::hideOverviewSearchBar()
{
    if (!overviewSearchBarVisible_)
        return;
    overviewSearchBarVisible_ = false;
    overviewSearchBar_->setHeight(0);
    overviewContainer_->setNeedsApplyLayout();
    overviewSearchBar_->didDisappear();
}

void BVMacOverview::setOverviewNeedsRelayout()
{
    overviewContainer_->setNeedsApplyLayout();
}

void BVMacOverview::setOverviewNeedsDisplay()
{
    overviewContainer_->setNeedsDisplay(true);
}

// Leaves the time limit at its default, whereas buildWithFrame passes -1 to wait without one.
void BVMacOverview::performAfterNextPaint(std::function<void()> work)
{
    BVMacPaintWatch::afterNextPaint(this, std::move(work));
}

// The navigation table's data source.

BVMacTableViewCell* BVMacOverview::cellForRowAtIndexPath(BVMacTableView* table,
                                                         const BVIndexPath& path,
                                                         BVMacTableViewCell* reusableCell)
{
    // Another table, or a controller that is gone, gets its reusable cell back untouched, which
    // may be null.
    auto controller = lockedController();
    if (!isNavigationTable(table) || !controller)
        return reusableCell;
    BVMacTableViewCell* cell = reusableCell;
    // A new cell is made only when there is none to reuse. Without delegate_ the cell stays null.
    if (!cell && delegate_)
        cell = delegate_->navigationCellForIndexPath(path);
    // Reused cells are filled again too, since they may still show another row. The controller
    // gets null here if the cell is not a BVOverviewCell.
    controller->configureNavigationCell(overviewCell(cell), path);
    return cell;
}

int64_t BVMacOverview::numberOfSectionsInTableView(BVMacTableView* table)
{
    if (table)
        table->setDebugName(QStringLiteral("Navigation"));
    auto controller = lockedController();
    // The && binds tighter than the ?:, so both tests guard the call. Once the controller is gone
    // the table has no sections.
    return isNavigationTable(table) && controller ? controller->numberOfSectionsInNavigation() : 0;
}

QString BVMacOverview::titleForHeaderInSection(BVMacTableView* table, int64_t section)
{
    auto controller = lockedController();
    return isNavigationTable(table) && controller
        ? controller->titleForHeaderInNavigationSection(section)
        : QString();
}

int64_t BVMacOverview::numberOfRowsInSection(BVMacTableView* table, int64_t section)
{
    auto controller = lockedController();
    return isNavigationTable(table) && controller
        ? controller->numberOfRowsInNavigationSection(section)
        : 0;
}

// Names the optional data source calls this class answers. Some of them, such as the placeholder
// and inline editing calls, have fixed answers below that mean no.
uint32_t BVMacOverview::implementedDataSourceOperations() const
{
    return CanEditRow | CommitEditingStyle | CanMoveRow | MoveRow | BeginMovingRows
        | CommitMovingRows | PlaceholderIndexPathForAppending | PlaceholderCellForRow
        | CanInlineInsertRow | CanInlineEditRow;
}

bool BVMacOverview::canEditRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path)
{
    auto controller = lockedController();
    return isNavigationTable(table) && controller
        && controller->navigationCanEditRowAtIndexPath(path);
}

// Badge updates are held while the base class works through the whole list, and let go when the
// local object is destroyed on return. Deleting from the end keeps the remaining paths valid:
// removing row 5 first leaves row 2 where it was.
void BVMacOverview::commitDeletingRowsAtIndexPaths(BVMacTableView* table,
                                                   const QList<BVIndexPath>& lastFirst)
{
    const BVBadgeManager::HeldUpdates held;
    BVMacTableViewDataSource::commitDeletingRowsAtIndexPaths(table, lastFirst);
}

void BVMacOverview::commitEditingStyle(BVMacTableView* table, int32_t style,
                                       const BVIndexPath& path)
{
    // The navigation lists are not edited in place: only deletions reach the controller.
    auto controller = lockedController();
    if (isNavigationTable(table) && controller && style == BVEditingStyleDelete)
        controller->navigationCommitEditingStyle(style, path);
}

bool BVMacOverview::canMoveRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path)
{
    auto controller = lockedController();
    return isNavigationTable(table) && controller
        && controller->navigationCanMoveRowAtIndexPath(path);
}

// The controller learns of a move through this call and the ones for beginning and committing,
// each passed on as it comes. Nothing is moved in the table here.
void BVMacOverview::moveRowAtIndexPath(BVMacTableView* table, const BVIndexPath& from,
                                       const BVIndexPath& to)
{
    if (auto controller = lockedController(); isNavigationTable(table) && controller)
        controller->navigationMoveRowAtIndexPath(from, to);
}

void BVMacOverview::beginMovingRowsInTableView(BVMacTableView* table)
{
    if (auto controller = lockedController(); isNavigationTable(table) && controller)
        controller->navigationBeginMovingRows();
}

void BVMacOverview::commitMovingRowsInTableView(BVMacTableView* table)
{
    if (auto controller = lockedController(); isNavigationTable(table) && controller)
        controller->navigationCommitMovingRows();
}

// No place for a placeholder row in any section, which is why placeholderCellForRowAtIndexPath has
// no cell to give.
std::optional<BVIndexPath> BVMacOverview::placeholderIndexPathForAppendingToSection(
    BVMacTableView*, int64_t)
{
    return std::nullopt;
}

BVMacTableViewCell* BVMacOverview::placeholderCellForRowAtIndexPath(BVMacTableView*,
                                                                    const BVIndexPath&)
{
    return nullptr;
}

bool BVMacOverview::canInlineInsertRowAtIndexPath(BVMacTableView*, const BVIndexPath&)
{
    return false;
}

bool BVMacOverview::canInlineEditRowAtIndexPath(BVMacTableView*, const BVIndexPath&)
{
    return false;
}

// The navigation table's delegate.

uint32_t BVMacOverview::implementedDelegateOperations() const
{
    // Lists the optional delegate calls. A table can ask before calling, as
    // BVMacOrganizeView::drawRect does with delegateImplements for BackgroundColor, so a call
    // added to this class needs its flag here.
    return AccessoryButtonTapped | AccessoryButtonDoubleTapped | DidSelectRow | DidDoubleClickRow
        | ViewForHeader | HeightForHeader | TargetIndexPathForMove | BackgroundColor
        | BackgroundTile | BackgroundColorForSection | RowSeparatorColor | RowSeparatorImage
        | AllowsStartDrag | DragableText | WillDropSourceIndexPaths | WillDropTexts | WillDropURL
        | DidDropSourceIndexPaths | DidDropTexts | DidDropURL | ContextMenuForRow
        | ContextMenuForAccessoryView;
}

// Taps on the accessory button, single or double, have no effect in this class.
void BVMacOverview::accessoryButtonTappedForRowWithIndexPath(BVMacTableView*, const BVIndexPath&)
{
}

void BVMacOverview::accessoryButtonDoubleTappedForRowWithIndexPath(BVMacTableView*,
                                                                   const BVIndexPath&)
{
}

void BVMacOverview::didSelectRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path)
{
    if (auto controller = lockedController(); isNavigationTable(table) && controller)
        controller->navigationDidSelectRowAtIndexPath(path);
}

void BVMacOverview::didDoubleClickRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path)
{
    if (auto controller = lockedController(); isNavigationTable(table) && controller)
        controller->navigationDidDoubleSelectRowAtIndexPath(path);
}

// The header view comes from delegate_ but its height from the controller, in
// heightForHeaderInSection. A section needs both to show a header.
BVMacSectionHeaderView* BVMacOverview::viewForHeaderInSection(BVMacTableView* table,
                                                              int64_t section)
{
    return isNavigationTable(table) && delegate_
        ? delegate_->navigationViewForHeaderInSection(section)
        : nullptr;
}

double BVMacOverview::heightForHeaderInSection(BVMacTableView* table, int64_t section)
{
    auto controller = lockedController();
    return isNavigationTable(table) && controller
        ? double(controller->heightForHeaderInNavigationSection(section))
        : 0.0;
}

// With no controller to ask, the proposed target stands. Otherwise the controller's answer
// replaces it, and that may be a different path or none.
std::optional<BVIndexPath> BVMacOverview::targetIndexPathForMoveFromRowAtIndexPath(
    BVMacTableView* table, const BVIndexPath& from, const BVIndexPath& proposed)
{
    auto controller = lockedController();
    if (!isNavigationTable(table) || !controller)
        return proposed;
    return controller->navigationTargetIndexPathForMoveFromRowAtIndexPath(from, proposed);
}

// Null means that no colour is given. A caller must then use its own, as
// BVMacOrganizeView::drawRect does with backgroundColor().
std::shared_ptr<BVColor> BVMacOverview::backgroundColorForTableView(BVMacTableView* table)
{
    return isNavigationTable(table) && delegate_ ? delegate_->navigationBackgroundColor()
                                                 : nullptr;
}

std::shared_ptr<BVImage> BVMacOverview::backgroundTileForTableView(BVMacTableView* table)
{
    return isNavigationTable(table) && delegate_ ? delegate_->navigationBackgroundTile()
                                                 : nullptr;
}

std::shared_ptr<BVColor> BVMacOverview::backgroundColorForSection(BVMacTableView* table,
                                                                  int64_t section)
{
    return isNavigationTable(table) && delegate_
        ? delegate_->navigationBackgroundColorForSection(section)
        : nullptr;
}

std::shared_ptr<BVColor> BVMacOverview::rowSeparatorColorForTableView(BVMacTableView* table)
{
    return isNavigationTable(table) && delegate_ ? delegate_->navigationRowSeparatorColor()
                                                 : nullptr;
}

std::shared_ptr<BVImage> BVMacOverview::rowSeparatorImageForTableView(BVMacTableView* table)
{
    return isNavigationTable(table) && delegate_ ? delegate_->navigationRowSeparatorImage()
                                                 : nullptr;
}

// Without a live controller no drag may start.
bool BVMacOverview::tableViewAllowsStartDrag(BVMacTableView* table)
{
    auto controller = lockedController();
    return isNavigationTable(table) && controller && controller->navigationAllowsStartDrag();
}

// Rows of the navigation list offer no text to drag.
QString BVMacOverview::dragableTextForRowAtIndexPath(BVMacTableView*, const BVIndexPath&)
{
    return QString();
}

namespace {
// The tool's view whose table the rows were dragged from; null for a table of no tool view
// (the sidebar), whose paths are no task rows.
BVOverview* overviewOfTable(BVMacTableView* source)
{
    // The delegate of a table leads back to the view it belongs to. The destructor clears that
    // link, so a view being torn down is not found through its tables.
    return source ? dynamic_cast<BVMacOverview*>(source->delegate()) : nullptr;
}
} // namespace

// Passes on whether the rows may be dropped at the path. For rows from the navigation list itself
// the source is this very view, because it is that table's delegate.
bool BVMacOverview::willDropSourceIndexPaths(BVMacTableView* table,
                                             const QList<BVIndexPath>& paths,
                                             BVMacTableView* source, const BVIndexPath& path)
{
    auto controller = lockedController();
    return isNavigationTable(table) && controller
        && controller->navigationWillDropSourceIndexPaths(paths, overviewOfTable(source), path);
}

bool BVMacOverview::willDropTexts(BVMacTableView* table, const QStringList& texts,
                                  const BVIndexPath& path)
{
    auto controller = lockedController();
    return isNavigationTable(table) && controller
        && controller->navigationWillDropTexts(texts, path);
}

bool BVMacOverview::willDropURL(BVMacTableView* table, const QUrl& url, const QString& name,
                                const BVIndexPath& path)
{
    auto controller = lockedController();
    return isNavigationTable(table) && controller
        && controller->navigationWillDropURL(url, name, path);
}

// Carries out the drop that willDropSourceIndexPaths was asked about. Both name the source view
// through overviewOfTable, so the controller sees the same source each time.
bool BVMacOverview::didDropSourceIndexPaths(BVMacTableView* table,
                                            const QList<BVIndexPath>& paths,
                                            BVMacTableView* source, const BVIndexPath& path)
{
    auto controller = lockedController();
    return isNavigationTable(table) && controller
        && controller->navigationDidDropSourceIndexPaths(paths, overviewOfTable(source), path);
}

// False when the table is not the navigation table, the controller is gone or the controller
// declines.
bool BVMacOverview::didDropTexts(BVMacTableView* table, const QStringList& texts,
                                 const BVIndexPath& path)
{
    auto controller = lockedController();
    return isNavigationTable(table) && controller
        && controller->navigationDidDropTexts(texts, path);
}

bool BVMacOverview::didDropURL(BVMacTableView* table, const QUrl& url, const QString& name,
                               const BVIndexPath& path)
{
    auto controller = lockedController();
    return isNavigationTable(table) && controller
        && controller->navigationDidDropURL(url, name, path);
}

// A null menu stands for no menu at this row.
std::shared_ptr<platform::Menu> BVMacOverview::contextMenuForRowAtIndexPath(
    BVMacTableView* table, const BVIndexPath& path)
{
    auto controller = lockedController();
    return isNavigationTable(table) && controller
        ? controller->navigationContextMenuForRowAtIndexPath(path)
        : nullptr;
}

std::shared_ptr<platform::Menu> BVMacOverview::contextMenuForAccessoryViewOfRowAtIndexPath(
    BVMacTableView*, const BVIndexPath&)
{
    return nullptr;
}

// The bars.

void BVMacOverview::didSelectItemWithIndex(BVMacContextToolbar* toolbar, int64_t index)
{
    auto controller = lockedController();
    if (!controller || !toolbar)
        return;
    // Any toolbar with another identifier counts as one of the overview's. The index is the
    // action's number in the controller's list, not the position among the items shown.
    if (toolbar->toolbarIdentifier() == navigationToolbarIdentifier_)
        controller->didInvokeNavigationAction(index);
    else
        controller->didInvokeOverviewAction(index);
}

// The bar itself need not be checked: buildWithFrame makes this object the delegate of the
// overview's title bar, while the navigation title bar gets no delegate.
void BVMacOverview::didSelectScope(BVMacTitleBar*, int64_t index)
{
    if (auto controller = lockedController())
        controller->overviewDidSelectScope(index);
}

void BVMacOverview::titleBarDidSelectStatusIcon(BVMacTitleBar*)
{
    if (auto controller = lockedController())
        controller->overviewStatusIconSelected();
}

void BVMacOverview::didSelectFilterItemAtIndexPath(BVMacTitleBar*,
                                                   const std::optional<BVIndexPath>& path)
{
    // A filter button without a choice has nothing to report.
    if (auto controller = lockedController(); controller && path)
        controller->overviewDidSelectFilterItemAtIndexPath(*path);
}

void BVMacOverview::didSelectCategoryAtIndex(BVMacSearchBar*, int64_t index)
{
    if (auto controller = lockedController())
        controller->overviewDidSelectSearchCategoryAtIndex(index);
}

void BVMacOverview::didSearchForString(BVMacSearchBar*, const QString& text)
{
    if (auto controller = lockedController())
        controller->overviewDidSearchForString(text);
}

// Clearing the text leaves the bar open; only the controller is told.
void BVMacOverview::searchBarDidClearSearch(BVMacSearchBar*)
{
    if (auto controller = lockedController())
        controller->overviewDidClearSearch();
}

// The bar is not hidden here. It stays until hideOverviewSearchBar is called.
void BVMacOverview::searchBarDidPressDoneButton(BVMacSearchBar*)
{
    if (auto controller = lockedController())
        controller->overviewDidExitSearch();
}
