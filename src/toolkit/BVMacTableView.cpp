// Loading, the cell cache, layout and scrolling, selection and keyboard navigation. Rows are
// built lazily: tileRows() builds the rows of the visible part (and half a screen around it),
// places every built cell and pools the cells that left that part.
#include "toolkit/BVMacTableView.h"

#include "core/Log.h"
#include "platform/ClipView.h"
#include "platform/DragPasteboard.h"
#include "platform/StandardColors.h"
#include "platform/Window.h"
#include "toolkit/BVMacColor.h"
#include "toolkit/BVMacImage.h"
#include "toolkit/BVMacPaintWatch.h"
#include "toolkit/BVMacTableViewAccessible.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QString elapsedText(const QElapsedTimer& timer)
{
    // The milliseconds are padded to three digits: 2045 gives "2.045", where without the padding
    // it would read "2.45".
    const qint64 ms = timer.elapsed();
    return QStringLiteral("%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// Cells kept for reuse beyond those a reload or a scroll hands back at once.
constexpr int MaximumPooledCells = 64;

} // namespace

BVMacTableView::BVMacTableView(const QRectF& frame)
    : BVMacLayoutableView(frame)
    , backgroundColor_(platform::StandardColors::white())
{
    setOpaqueFill(backgroundColor_);
    BVMacTableViewAccessible::install();
    platform::DropTarget::registerForDraggedTypes(
        this, this,
        {BVIndexPath::pasteboardType(), platform::DragPasteboard::stringType(),
         platform::DragPasteboard::urlType(), platform::DragPasteboard::urlNameType()});
    // An interval of 0 fires once control is back in the event loop, so the cancellation does not
    // run inside the call that asked for it. The lambda reads pendingCancellation_ when it fires,
    // so the value stored last counts.
    placeholderCancellation_.setSingleShot(true);
    placeholderCancellation_.setInterval(0);
    connect(&placeholderCancellation_, &QTimer::timeout, this,
            [this] { cancelEditingPlaceholderCell(pendingCancellation_); });
}

BVMacTableView::~BVMacTableView()
{
    // Cells are child widgets and go with the table; they must not call it meanwhile.
    for (Section& section : sections_)
        for (BVMacTableViewCell* cell : section.cells)
            if (cell)
                cell->setDelegate(nullptr);
    for (BVMacTableViewCell* cell : std::as_const(pool_))
        cell->setDelegate(nullptr);
}

void BVMacTableView::setDataSource(BVMacTableViewDataSource* dataSource)
{
    dataSource_ = dataSource;
    // Only marks the data as stale. The old rows stay until loadData() runs, which preferredSize()
    // and relayoutAllRows() both call first; until then tileRows() returns at once, so the new
    // source is not asked for cells of the old rows.
    dataLoaded_ = false;
}

bool BVMacTableView::delegateImplements(BVMacTableViewDelegate::Optional operation) const
{
    // The delegate names the optional calls it answers in a bit mask. Every optional call in this
    // class is made behind this test, which also covers a null delegate.
    return delegate_ && (delegate_->implementedDelegateOperations() & operation);
}

// Loading.

void BVMacTableView::loadData()
{
    if (!dataLoaded_)
        reloadData();
}

void BVMacTableView::reloadData()
{
    platform::trace(
        [&] { return QStringLiteral("[BVMacTableView reloadData] for '%1'").arg(debugName_); });
    // Set before the data source is asked for anything: a call from it that leads back to
    // loadData() then finds the data loaded and does not start a second reload inside this one.
    dataLoaded_ = true;
    placeholderCell_ = nullptr;
    placeholderCancellation_.stop();
    // Has to run while the sections still exist, because it finds the selected cells through their
    // row flags.
    clearSelectionNeedingDisplay(false);
    QList<BVMacTableViewCell*> oldCells;
    for (Section& section : sections_) {
        // Backwards because takePooledCell() takes from the end of the pool. With one section, the
        // cells of rows 0, 1 and 2 go in as 2, 1, 0, so that row 0, built first, is offered its
        // own old cell again and has the least to change.
        for (auto it = section.cells.rbegin(); it != section.cells.rend(); ++it)
            if (*it)
                oldCells.append(*it);
        if (section.header) {
            section.header->removeFromSuperview();
            delete section.header;
        }
    }
    // The sections go before the cells are pooled, so that no row still points to a cell that is
    // up for reuse.
    sections_.clear();
    // Cells the data source does not get back are deleted with the pool below.
    for (BVMacTableViewCell* cell : std::as_const(oldCells))
        poolCell(cell);
    if (!autoReuseCells_) {
        for (BVMacTableViewCell* cell : std::as_const(pool_)) {
            cell->removeFromSuperview();
            delete cell;
        }
        pool_.clear();
    }
    // A copy, since the loop removes views from the list it came from. The pooled cells alone stay
    // as subviews; any other view left in the table is deleted.
    const QList<platform::View*> others = subviews();
    for (auto it = others.crbegin(); it != others.crend(); ++it) {
        auto* cell = qobject_cast<BVMacTableViewCell*>(*it);
        if (!cell || !pool_.contains(cell)) {
            (*it)->removeFromSuperview();
            delete *it;
        }
    }
    BVMacTableViewDataSource* source = dataSource();
    if (!source)
        return;
    QElapsedTimer timer;
    timer.start();
    const int64_t count = std::max<int64_t>(0, source->numberOfSectionsInTableView(this));
    if (count == 0)
        return;
    sections_.reserve(size_t(count));
    for (int64_t s = 0; s < count; ++s)
        loadSection(s);
    platform::trace(
        [&] { return QStringLiteral("   Data loaded in %1 seconds.").arg(elapsedText(timer)); });
    setNeedsApplyLayout();
    // Cells nobody took back.
    while (pool_.size() > MaximumPooledCells) {
        // Taken from the front, where the cells that have waited longest are; the end is what
        // takePooledCell() draws on next.
        BVMacTableViewCell* cell = pool_.takeFirst();
        cell->removeFromSuperview();
        delete cell;
    }
}

void BVMacTableView::loadSection(int64_t s)
{
    BVMacTableViewDataSource* source = dataSource();
    // A section number equal to the count is allowed and appends; a smaller one inserts before the
    // section that has that number now.
    if (!source || s < 0 || s > numberOfSections())
        return;
    Section section;
    const QString title = source->titleForHeaderInSection(this, s);
    // A null title means no header at all, and headerHeightForSection() then gives 0. The delegate
    // is asked for a view only once there is a title, and a null answer falls back to the plain
    // header.
    if (!title.isNull()) {
        BVMacSectionHeaderView* header = nullptr;
        if (delegateImplements(BVMacTableViewDelegate::ViewForHeader))
            header = delegate()->viewForHeaderInSection(this, s);
        if (!header)
            header = new BVMacSectionHeaderView();
        header->setTitle(title);
        addSubview(header);
        // Only valid colours are passed on, in the order background, alternative background, text,
        // border and alternative border, so that a header from the delegate keeps its own colour
        // wherever the table has none set.
        const QColor* colours = sectionHeaderColors_;
        if (colours[0].isValid())
            header->setBackgroundColor(colours[0]);
        if (colours[1].isValid())
            header->setBackgroundAlternativeColor(colours[1]);
        if (colours[2].isValid())
            header->setTextColor(colours[2]);
        if (colours[3].isValid())
            header->setBorderColor(colours[3]);
        if (colours[4].isValid())
            header->setBorderAlternativeColor(colours[4]);
        section.header = header;
    }
    const int64_t rows = std::max<int64_t>(0, source->numberOfRowsInSection(this, s));
    section.cells.assign(size_t(rows), nullptr);
    // Without a filter every row has the same estimate; a section may hold tens of thousands.
    section.heights.assign(size_t(rows), float(estimatedRowHeight()));
    section.flags.assign(size_t(rows), 0);
    sections_.insert(sections_.begin() + s, std::move(section));
    // Taken after the insertion: the section was moved into the vector, and the local one no
    // longer holds the rows.
    Section& loaded = sections_[size_t(s)];
    if (filter_)
        for (int64_t r = 0; r < rows; ++r)
            loaded.heights[size_t(r)] = float(estimatedHeight(BVIndexPath(s, r)));
    // The heights above were written straight into the vector, past setRowHeight(), so the
    // positions have to be summed from them before anything asks for an offset.
    loaded.positions.reset(loaded.heights);
    // The rows themselves are built by the next tiling, when their place is known.
}

double BVMacTableView::estimatedHeight(const BVIndexPath& path) const
{
    return isRowFiltered(path) ? 0 : estimatedRowHeight();
}

bool BVMacTableView::validPath(const BVIndexPath& path) const
{
    // Callers index with the section and the row cast to size_t, where a negative number would
    // become a huge one; this test has to come before any such cast.
    return path.section() >= 0 && path.section() < numberOfSections() && path.row() >= 0
           && path.row() < int64_t(sections_[size_t(path.section())].cells.size());
}

void BVMacTableView::setRowHeight(Section& section, int64_t row, double height)
{
    section.heights[size_t(row)] = float(height);
    // The height is read back from the float, so that heights and positions hold the same rounded
    // number. A height of 22.1 given to the positions as a double would differ slightly from the
    // one later summed by reset().
    section.positions.setHeight(row, double(section.heights[size_t(row)]));
}

BVMacTableViewCell* BVMacTableView::takePooledCell(const BVIndexPath& path)
{
    if (!autoReuseCells_ || pool_.isEmpty())
        return nullptr;
    BVMacTableViewCell* cell = pool_.takeLast();
    // The path is set first, so that the cell knows its new row while it resets itself. The cell
    // has left the pool by now; buildRow() puts it back if the data source returns another one.
    cell->setIndexPath(path);
    cell->prepareForReuse();
    return cell;
}

void BVMacTableView::poolCell(BVMacTableViewCell* cell)
{
    // A pooled cell stays a subview, only hidden, and keeps its last index path. A caller must
    // drop the row's pointer to it as well, as reloadData() and recycleCellsOutside() do, or the
    // cell would serve a row and wait in the pool at once.
    cell->setHidden(true);
    cell->setSelected(false);
    pool_.append(cell);
}

BVMacTableViewCell* BVMacTableView::buildRow(const BVIndexPath& path, double cellWidth)
{
    BVMacTableViewDataSource* source = dataSource();
    if (!source || !validPath(path))
        return nullptr;
    Section& section = sections_[size_t(path.section())];
    const size_t row = size_t(path.row());
    BVMacTableViewCell* own = section.cells[row];
    // A row that has a cell is offered that one for refilling; only a row without a cell draws on
    // the pool. The data source may use the offered cell or return another, and the steps below
    // sort out who owns which.
    BVMacTableViewCell* reusable = own ? own : takePooledCell(path);
    BVMacTableViewCell* cell = source->cellForRowAtIndexPath(this, path, reusable);
    if (!validPath(path))
        return nullptr; // the data source changed the table meanwhile
    // The pooled cell was not wanted and goes back. The row's own cell is not pooled here: if it
    // was replaced, it is deleted below.
    if (reusable && reusable != own && reusable != cell)
        pool_.append(reusable);
    if (!cell) {
        platform::log(QStringLiteral(
            "ERROR: BVMacTableViewCell reloadRowsAtIndexPaths got NULL cell from data source"));
        // The row keeps no cell and no height, and every walk passes over it.
        if (own) {
            own->removeFromSuperview();
            delete own;
        }
        section.cells[row] = nullptr;
        // The mark keeps the tiling from asking the data source again on every pass. With height 0
        // the row also loses its separator point, so the rows below close up.
        setRowState(section, row, NoCell);
        setRowHeight(section, path.row(), 0);
        return nullptr;
    }
    // The data source may hand over a cell that is still in the pool; left there, it would later
    // be given to a second row.
    pool_.removeOne(cell);
    cell->setDelegate(this);
    cell->setIndexPath(path);
    if (own && own != cell) {
        own->removeFromSuperview();
        delete own;
    }
    section.cells[row] = cell;
    setRowState(section, row, Measured);
    if (cell->superview() != this)
        addSubview(cell);
    cell->setHidden(false);
    cell->setFiltered(isRowFiltered(path));
    // The selection lives in the row's flags, not in the cell, so a row that scrolled away and got
    // another cell shows its selection again here.
    applySelectionState(cell);
    // A cell refilled in place may get the very same frame again, so its layout is asked for
    // outright instead of being left to a size change.
    if (own == cell)
        cell->setNeedsApplyLayout();
    cell->setNeedsDisplay();
    const double height = cell->sizeForCellWidth(cellWidth, rowHeight_, printing_).height();
    // Moves the rows below in this section at once, as offsets are read from the positions, but
    // not the origins of the sections after it: those wait for layOutSectionOrigins().
    setRowHeight(section, path.row(), height);
    return cell;
}

void BVMacTableView::applySelectionState(BVMacTableViewCell* cell)
{
    const bool selected = isRowSelected(cell->indexPath());
    if (selected != cell->isSelected())
        cell->setSelected(selected);
}

void BVMacTableView::reloadRowsAtIndexPaths(const QList<BVIndexPath>& paths, int32_t,
                                            bool adjustingFrameSize)
{
    const double width = currentCellWidth();
    double delta = 0;
    const QRectF area = tileArea();
    for (const BVIndexPath& path : paths) {
        if (!validPath(path))
            continue;
        const double before = cachedCellHeightForRowWithIndexPath(path);
        Section& section = sections_[size_t(path.section())];
        // Rows far from view are only forgotten: they are built when they come into view.
        const bool built = section.cells[size_t(path.row())] != nullptr;
        // An unbuilt row out of reach falls back to its estimate. Its state is cleared too, so a
        // row the data source once had no cell for is asked about again when it comes into view;
        // setRowState() keeps its selection.
        if (!built && !rectForRowAtIndexPath(path).intersects(area)) {
            setRowState(section, size_t(path.row()), 0);
            setRowHeight(section, path.row(), estimatedHeight(path));
        } else if (BVMacTableViewCell* cell = buildRow(path, width)) {
            placeCell(cell, path);
        }
        // Summed over all the rows, so that the frame changes once at most: one row growing from
        // 22 to 40 and another shrinking from 40 to 30 give 18 - 10 = 8.
        delta += cachedCellHeightForRowWithIndexPath(path) - before;
    }
    if (adjustingFrameSize && delta != 0)
        adjustFrameSizeWhileApplyingLayout(QSizeF(frame().width(), frame().height() + delta));
    tileRows();
}

double BVMacTableView::reloadRowHeightOfCell(BVMacTableViewCell* cell)
{
    if (!cell || !validPath(cell->indexPath()))
        return 0;
    const BVIndexPath path = cell->indexPath();
    Section& section = sections_[size_t(path.section())];
    // A pooled cell still carries the path of its last row. Unless the row holds this very cell,
    // its height belongs to another one and must stay.
    if (section.cells[size_t(path.row())] != cell)
        return 0;
    const double before = section.heights[size_t(path.row())];
    const double after = cell->sizeForCellWidth(currentCellWidth(), rowHeight_, printing_).height();
    setRowHeight(section, path.row(), after);
    // Compares two stored floats. Against the measured double, an unchanged height such as 22.1
    // would show a tiny difference, and didAutoResizeControl() would lay everything out for it.
    return double(section.heights[size_t(path.row())]) - before;
}

void BVMacTableView::updateAllRowHeightsWithCellWidth(double cellWidth)
{
    platform::trace(QStringLiteral("[BVMacTableView updateAllRowHeightsWithCellWidth:]"));
    QElapsedTimer timer;
    timer.start();
    // Set before measuring, as rows built or placed from now on take this width. The rows already
    // built are measured at it below; the unbuilt ones go back to their estimates.
    cellWidth_ = cellWidth;
    for (int64_t s = 0; s < numberOfSections(); ++s) {
        Section& section = sections_[size_t(s)];
        // Most rows of a long section are not built and keep their estimate: the positions are
        // summed again only when a height changed.
        bool changed = false;
        for (size_t r = 0; r < section.cells.size(); ++r) {
            float height;
            if (BVMacTableViewCell* cell = section.cells[r]) {
                cell->setFiltered(isRowFiltered(BVIndexPath(s, int64_t(r))));
                height = float(cell->sizeForCellWidth(cellWidth, rowHeight_, printing_).height());
            } else if (!(section.flags[r] & NoCell)) {
                // Measured at another width: counts as unmeasured until it is built again.
                setRowState(section, r, 0);
                height = filter_ ? float(estimatedHeight(BVIndexPath(s, int64_t(r))))
                                 : float(estimatedRowHeight());
            } else {
                // The data source had no cell for the row: it keeps its height of 0 instead of
                // returning to the estimate.
                continue;
            }
            changed = changed || height != section.heights[r];
            // Written directly, not through setRowHeight(): with many changed rows a single
            // rebuild of the sums afterwards costs less than an update of the tree for each row.
            section.heights[r] = height;
        }
        if (changed)
            section.positions.reset(section.heights);
    }
    platform::trace([&] {
        return QStringLiteral("   Row heights updated in %1 seconds.").arg(elapsedText(timer));
    });
}

// Structure and look-ups.

int64_t BVMacTableView::numberOfRowsInSection(int64_t section) const
{
    if (section < 0 || section >= numberOfSections())
        return 0;
    return int64_t(sections_[size_t(section)].cells.size());
}

BVMacSectionHeaderView* BVMacTableView::headerViewForSection(int64_t section) const
{
    if (section < 0 || section >= numberOfSections())
        return nullptr;
    return sections_[size_t(section)].header;
}

double BVMacTableView::headerHeightForSection(int64_t section) const
{
    if (!headerViewForSection(section))
        return 0;
    if (delegateImplements(BVMacTableViewDelegate::HeightForHeader)) {
        const double height = delegate()->heightForHeaderInSection(
            const_cast<BVMacTableView*>(this), section);
        // An answer of -1 leaves the height to the table's own setting. Any other number is taken
        // as it is, 0 included, which keeps the header but gives it no room.
        if (height != -1)
            return height;
    }
    return double(sectionHeaderHeight_);
}

BVMacTableViewCell* BVMacTableView::cellForRowAtIndexPath(const BVIndexPath& path) const
{
    if (!validPath(path))
        return nullptr;
    return sections_[size_t(path.section())].cells[size_t(path.row())];
}

BVMacTableViewCell* BVMacTableView::builtCellForRowAtIndexPath(const BVIndexPath& path)
{
    if (!validPath(path))
        return nullptr;
    if (BVMacTableViewCell* cell = cellForRowAtIndexPath(path))
        return cell;
    // The data source already had no cell for this row; asking again would only repeat that.
    // Callers must expect null here even for a valid path.
    if (sections_[size_t(path.section())].flags[size_t(path.row())] & NoCell)
        return nullptr;
    // The row may lie outside the visible part: no tiling meanwhile, or it would be pooled
    // again before the caller gets it.
    const bool wasTiling = tiling_;
    // tileRows() returns at once while this is set. The old value is put back at the end instead
    // of false, because this method can itself be called from within a tiling, which must stay
    // locked.
    tiling_ = true;
    const double before = cachedCellHeightForRowWithIndexPath(path);
    BVMacTableViewCell* cell = buildRow(path, currentCellWidth());
    // The real height differs from the estimate, so the sections below have moved. The frame is
    // only made taller here, since the maximum includes its present height; a shorter table is
    // left to the next tiling or layout.
    if (cell && cachedCellHeightForRowWithIndexPath(path) != before) {
        const QPointF end = layOutSectionOrigins();
        const double height = std::max(end.y() + bottom_, frame().height());
        if (height != frame().height())
            adjustFrameSizeWhileApplyingLayout(QSizeF(frame().width(), height));
    }
    // Placed even when out of view, so that its frame can be scrolled to. The next tiling may pool
    // the cell again, unless it holds the focus, so the pointer should be used at once and not
    // kept.
    if (cell)
        placeCell(cell, path);
    tiling_ = wasTiling;
    return cell;
}

double BVMacTableView::cachedCellHeightForRowWithIndexPath(const BVIndexPath& path) const
{
    if (!validPath(path))
        return 0;
    return sections_[size_t(path.section())].heights[size_t(path.row())];
}

QRectF BVMacTableView::rectForRowAtIndexPath(const BVIndexPath& path) const
{
    if (!validPath(path))
        return QRectF();
    const Section& section = sections_[size_t(path.section())];
    // With an origin at 0, a header of 20 and rows of 22, row 3 starts at 20 + 3 × 23 = 89. The
    // rectangle leaves out the separator point below the row. The width is held at 0 or more
    // because cellWidth_ is negative until the first layout.
    const double y = section.origin.y() + headerHeightForSection(path.section())
                     + section.positions.offsetOfRow(path.row());
    return QRectF(section.origin.x(), y, std::max(0.0, cellWidth_),
                  section.heights[size_t(path.row())]);
}

QList<BVMacTableViewCell*> BVMacTableView::visibleCells() const
{
    // Through the subviews, which hold only the cells of about two screens, not through the
    // rows, which may be a hundred thousand: a built cell is a subview that its row's place
    // holds (pooled cells are subviews too, but no row holds them).
    QList<BVMacTableViewCell*> cells;
    for (platform::View* view : subviews()) {
        auto* cell = qobject_cast<BVMacTableViewCell*>(view);
        if (!cell)
            continue;
        const BVIndexPath& path = cell->indexPath();
        if (validPath(path) && sections_[size_t(path.section())].cells[size_t(path.row())] == cell)
            cells.append(cell);
    }
    // Subviews stand in the order they were added, which recycling mixes up; callers get the cells
    // in row order.
    std::sort(cells.begin(), cells.end(),
              [](const BVMacTableViewCell* a, const BVMacTableViewCell* b) {
                  return a->indexPath() < b->indexPath();
              });
    return cells;
}

std::optional<BVIndexPath> BVMacTableView::indexPathForRowInSection(int64_t s,
                                                                    const QPointF& point) const
{
    if (s < 0 || s >= numberOfSections())
        return std::nullopt;
    const Section& section = sections_[size_t(s)];
    if (section.cells.empty() || point.x() < section.origin.x()
        || point.x() >= section.origin.x() + cellWidth_)
        return std::nullopt;
    const double top = section.origin.y() + headerHeightForSection(s);
    // A point on the header gives a negative offset and so no row. The separator point belongs to
    // the row above it: with rows of 22, offset 22 is still row 0 and 23 is row 1, so a click on a
    // line finds a row.
    const int64_t row = section.positions.rowAtOffset(point.y() - top);
    if (row < 0 || row >= section.positions.count())
        return std::nullopt;
    return BVIndexPath(s, row);
}

std::optional<BVIndexPath> BVMacTableView::indexPathForRowAtPoint(const QPointF& point) const
{
    for (int64_t s = 0; s < numberOfSections(); ++s)
        if (auto path = indexPathForRowInSection(s, point))
            return path;
    return std::nullopt;
}

int64_t BVMacTableView::numberOfCellViews() const
{
    return int64_t(visibleCells().size()) + pool_.size();
}

// Filtering.

bool BVMacTableView::isRowFiltered(const BVIndexPath& path) const
{
    // The filter holds the rows to keep, so a row counts as filtered when it is missing from the
    // set. Without a filter no row is; with an empty set every row is.
    return filter_ && !filter_->contains(path);
}

void BVMacTableView::filterRowsWithIndexPaths(const std::optional<QSet<BVIndexPath>>& paths)
{
    filter_ = paths;
    for (BVMacTableViewCell* cell : visibleCells())
        cell->setFiltered(isRowFiltered(cell->indexPath()));
    // Rows that are filtered out and not built drop to height 0, and those let in again return to
    // the estimate. The sums are rebuilt with them, and the layout asked for below then moves the
    // sections and the frame.
    updateAllRowHeightsWithCellWidth(cellWidthForTotalWidth(bounds().width()));
    setNeedsApplyLayout();
}

QSet<BVIndexPath> BVMacTableView::indexPathsOfFilteredRows() const
{
    // These are the rows the filter lets through, not the ones it hides. Without a filter the set
    // is put together from every row of every section, which takes time in a long table.
    if (filter_)
        return *filter_;
    QSet<BVIndexPath> all;
    for (int64_t s = 0; s < numberOfSections(); ++s)
        for (int64_t r = 0; r < numberOfRowsInSection(s); ++r)
            all.insert(BVIndexPath(s, r));
    return all;
}

// Sizes and layout.

QSizeF BVMacTableView::maximumContentSizeForScrollView(platform::ScrollView* scrollView) const
{
    if (scrollView) {
        const bool autohide = scrollView->autohidesScrollers();
        // Room is set aside only for scroll bars that stay on screen. One that hides itself is
        // taken as absent, and relayoutAllRows() narrows the table later if the rows overflow.
        return scrollView->contentSizeForFrameSize(
            scrollView->frame().size(), scrollView->hasHorizontalScroller() && !autohide,
            scrollView->hasVerticalScroller() && !autohide);
    }
    if (superview())
        return superview()->frame().size();
    return QSizeF(0, 0);
}

double BVMacTableView::cellWidthForTotalWidth(double totalWidth) const
{
    return totalWidth - left_ - right_;
}

double BVMacTableView::currentCellWidth() const
{
    // Negative until the first layout has set it. A row built before that is measured at the width
    // the table would get now.
    if (cellWidth_ >= 0)
        return cellWidth_;
    return cellWidthForTotalWidth(maximumContentSizeForScrollView(enclosingScrollView()).width());
}

QSizeF BVMacTableView::preferredSizeForSection(int64_t s, double cellWidth) const
{
    if (s < 0 || s >= numberOfSections())
        return QSizeF(cellWidth, 0);
    const Section& section = sections_[size_t(s)];
    // One point for every row, also for rows of height 0.
    double height = headerHeightForSection(s);
    for (float rowHeight : section.heights)
        height += double(rowHeight) + 1;
    return QSizeF(cellWidth, height);
}

QSizeF BVMacTableView::preferredSize() const
{
    auto* self = const_cast<BVMacTableView*>(this);
    platform::trace(
        [&] { return QStringLiteral("[BVMacTableView preferredSize] for '%1'").arg(debugName_); });
    // Sizes can be asked for before anything was loaded, so the first such question loads the
    // data, although the method is const.
    self->loadData();
    const double width = maximumContentSizeForScrollView(enclosingScrollView()).width();
    const double cellWidth = cellWidthForTotalWidth(width);
    double height = top_ + bottom_;
    for (int64_t s = 0; s < numberOfSections(); ++s)
        height += preferredSizeForSection(s, cellWidth).height();
    platform::trace([&] {
        return QStringLiteral("[/BVMacTableView preferredSize] for '%1' returning %2 x %3")
            .arg(debugName_)
            .arg(width, 0, 'f', 6)
            .arg(height, 0, 'f', 6);
    });
    return QSizeF(width, height);
}

void BVMacTableView::applyLayout()
{
    platform::trace(
        [&] { return QStringLiteral("[BVMacTableView applyLayout] for '%1'").arg(debugName_); });
    relayoutAllRows();
    platform::trace(
        [&] { return QStringLiteral("[/BVMacTableView applyLayout] for '%1'").arg(debugName_); });
}

void BVMacTableView::relayoutAllRows()
{
    // Sizing the table or scrolling below can bring the scroll view's notifications back to this
    // method; the flag ends such a nested layout at once.
    if (layingOut_)
        return;
    layingOut_ = true;
    loadData();
    QElapsedTimer timer;
    timer.start();
    platform::ScrollView* scrollView = enclosingScrollView();
    QSizeF size = preferredSize();
    double width = size.width();
    // Decided by the heights known so far, which for rows not built are estimates. When they
    // overflow, the width is taken again with room for the vertical scroll bar, so that the rows
    // do not run under it.
    if (maximumContentSizeForScrollView(scrollView).height() < size.height()) {
        // A vertical scroll bar will show.
        if (scrollView)
            width = scrollView
                        ->contentSizeForFrameSize(scrollView->frame().size(), false,
                                                  scrollView->hasVerticalScroller())
                        .width();
        else
            width = superview() ? superview()->frame().width() : 0;
    }
    const double cellWidth = cellWidthForTotalWidth(width);
    // Measuring every built row is the costly part, and heights depend on the width alone here, so
    // a mere change of height skips it.
    if (cellWidth != cellWidth_)
        updateAllRowHeightsWithCellWidth(cellWidth);
    const QPointF end = layOutSectionOrigins();
    // Taken from the placed sections and not from preferredSize(), which counts a point for rows
    // of height 0 as well and so can come out taller.
    double height = end.y() + bottom_;
    // Read before the frame changes and set again afterwards, so that a new size does not move the
    // rows under the user.
    const QPointF scroll = scrollView ? scrollView->contentView()->boundsOrigin() : QPointF();
    // The table at least fills the area it is shown in, so that its background and the filler
    // lines reach the bottom and clicks below the last row still land on it.
    if (scrollView)
        height = std::max(height, maximumContentSizeForScrollView(scrollView).height());
    else if (superview())
        height = std::max(height, superview()->frame().height());
    adjustFrameSizeWhileApplyingLayout(QSizeF(width, height));
    if (scrollView)
        scrollView->scrollToPoint(scroll);
    // Cleared before the tiling, which returns at once while a layout is running.
    layingOut_ = false;
    tileRows();
    platform::trace([&] {
        return QStringLiteral("   Data relayouted in %1 seconds.").arg(elapsedText(timer));
    });
    setNeedsDisplay();
}

QPointF BVMacTableView::layOutSectionOrigins()
{
    QPointF position(left_, top_);
    const double width = std::max(0.0, cellWidth_);
    for (int64_t s = 0; s < numberOfSections(); ++s) {
        // The hook may shift the suggested place, and the following sections then start from the
        // shifted one. Starting at 0, a header of 20 and three rows of 22 put the next section at
        // 20 + 3 × 23 = 89. Only origins are computed: cells and headers move when they are
        // placed.
        position = adjustLocationOfSection(s, position, width);
        Section& section = sections_[size_t(s)];
        section.origin = position;
        position.ry() += headerHeightForSection(s) + section.positions.total();
    }
    return adjustLocationAfterLastSection(position, width);
}

QPointF BVMacTableView::relayoutRowsForSection(int64_t s, double cellWidth,
                                               const QPointF& position)
{
    if (s < 0 || s >= numberOfSections())
        return position;
    Section& section = sections_[size_t(s)];
    section.origin = position;
    const double header = headerHeightForSection(s);
    if (section.header)
        section.header->setFrame(QRectF(position, QSizeF(cellWidth, header)));
    for (size_t r = 0; r < section.cells.size(); ++r)
        if (BVMacTableViewCell* cell = section.cells[r])
            placeCell(cell, BVIndexPath(s, int64_t(r)));
    // The returned point is where the next section would start, so that calls can be chained from
    // section to section.
    return QPointF(position.x(), position.y() + header + section.positions.total());
}

QPointF BVMacTableView::adjustLocationOfSection(int64_t, const QPointF& suggested, double)
{
    return suggested;
}

QPointF BVMacTableView::adjustLocationAfterLastSection(const QPointF& location, double)
{
    return location;
}

void BVMacTableView::adjustFrameSizeToTotalWidth(double width, double preferredHeight,
                                                 platform::ScrollView* scrollView)
{
    double height = preferredHeight;
    // The content height the scroll view's frame gives (its clip view may not have followed a
    // new frame yet).
    if (scrollView)
        height = std::max(height, maximumContentSizeForScrollView(scrollView).height());
    setFrameSize(QSizeF(width, height));
}

void BVMacTableView::placeCell(BVMacTableViewCell* cell, const BVIndexPath& path)
{
    const QRectF rect = rectForRowAtIndexPath(path);
    cell->setFrame(rect);
}

QRectF BVMacTableView::shownArea() const
{
    QRectF visible;
    platform::ScrollView* scrollView = enclosingScrollView();
    // Only when the table itself is the scroll view's document is the visible rectangle in the
    // table's own coordinates.
    if (scrollView && scrollView->documentView() == this)
        visible = scrollView->documentVisibleRect();
    else
        visible = superview() ? visibleRect() : bounds();
    // The whole width is used and only the vertical part follows the scrolling, so that scrolling
    // sideways neither builds nor recycles rows.
    return QRectF(bounds().left(), visible.top(), bounds().width(), visible.height());
}

QRectF BVMacTableView::tileArea() const
{
    // A print copy builds and measures every row it prints.
    if (printing_)
        return bounds();
    // Half a screen above and below, so that short scrolls find their rows built; not before
    // the first paint, which shows only the visible rows.
    const QRectF shown = shownArea();
    const double margin = tilesBeyondVisible() ? shown.height() / 2 : 0;
    // With 200 to 600 showing, the margin is 200 and rows from 0 to 800 are kept built. The area
    // may reach past the table's ends, which the searches for rows allow for.
    return shown.adjusted(0, -margin, 0, margin);
}

int64_t BVMacTableView::firstRowInArea(int64_t s, const QRectF& area) const
{
    const Section& section = sections_[size_t(s)];
    const double top = section.origin.y() + headerHeightForSection(s);
    // The section's row count means that no row lies in the area, and the callers' loops then end
    // before their first step.
    if (section.cells.empty() || top > area.bottom()
        || top + section.positions.total() < area.top())
        return int64_t(section.cells.size());
    // When the area begins above the first row, or within the header, the search gives -1, which
    // becomes row 0.
    int64_t first = std::max<int64_t>(0, section.positions.rowAtOffset(area.top() - top));
    // Rows of height 0 right above the area count as in it.
    while (first > 0 && section.heights[size_t(first - 1)] == 0)
        --first;
    return std::min(first, int64_t(section.cells.size()));
}

// A row without a cell that the tiling should build. A row filtered out takes no room, so all of
// a long list's filtered rows lie in the area: built, a search that keeps a few rows of
// thousands made a cell for every one of them.
bool BVMacTableView::rowWantsCell(const Section& section, const BVIndexPath& path) const
{
    const size_t r = size_t(path.row());
    return !section.cells[r] && !(section.flags[r] & NoCell) && !isRowFiltered(path);
}

bool BVMacTableView::rowsToBuildIn(const QRectF& area) const
{
    for (int64_t s = 0; s < numberOfSections(); ++s) {
        const Section& section = sections_[size_t(s)];
        const double top = section.origin.y() + headerHeightForSection(s);
        for (int64_t r = firstRowInArea(s, area); r < int64_t(section.cells.size()); ++r) {
            // Offsets do not decrease from row to row, so no later row of this section can reach
            // into the area either.
            if (top + section.positions.offsetOfRow(r) > area.bottom())
                break;
            if (rowWantsCell(section, BVIndexPath(s, r)))
                return true;
        }
    }
    return false;
}

bool BVMacTableView::isProtectedCell(BVMacTableViewCell* cell) const
{
    platform::Window* w = window();
    platform::View* focus = w ? w->firstResponder() : nullptr;
    // Recycling a cell that holds the focused view would take the keyboard focus, and an edit in
    // progress, away from the user. Such a cell stays built even when it is scrolled far out of
    // view.
    return focus && focus->isDescendantOf(cell);
}

void BVMacTableView::tileRows()
{
    // Building rows and changing the frame can set off the scroll notifications that call this
    // method, hence the lock. Before the data is loaded and the first layout has set a width,
    // there is nothing to measure the rows with.
    if (tiling_ || layingOut_ || !dataLoaded_ || cellWidth_ < 0)
        return;
    tiling_ = true;
    // A jump (the thumb dragged, End, a page key) lands on rows not built yet: the next picture
    // needs only those, so the rows around them are built once it was painted.
    const bool onlyShown = painted_ && !printing_ && isVisible() && rowsToBuildIn(shownArea());
    // Cells that left the area go to the pool first, so that the rows coming into view reuse
    // them.
    recycleCellsOutside(tileArea());
    // Building rows measures them; when heights change the rows below move, so build until the
    // area holds only built rows (a few passes at most).
    for (int pass = 0; pass < 4; ++pass) {
        const QRectF area = onlyShown ? shownArea() : tileArea();
        bool built = false;
        for (int64_t s = 0; s < numberOfSections(); ++s) {
            Section& section = sections_[size_t(s)];
            const double top = section.origin.y() + headerHeightForSection(s);
            const int64_t count = int64_t(section.cells.size());
            for (int64_t r = firstRowInArea(s, area); r < count; ++r) {
                // The offset is read anew for each row, because building the row before may just
                // have changed its height. If estimates of 22 turn out as 44, half as many rows
                // fill the area and the loop ends sooner.
                if (top + section.positions.offsetOfRow(r) > area.bottom())
                    break;
                if (rowWantsCell(section, BVIndexPath(s, r))) {
                    buildRow(BVIndexPath(s, r), cellWidth_);
                    built = true;
                }
            }
        }
        // A pass that built nothing proves that the area is full, and that origins and frame
        // already fit the measured heights.
        if (!built)
            break;
        // The measured heights moved the sections below, and the next pass looks for its rows by
        // these origins.
        const QPointF end = layOutSectionOrigins();
        double height = end.y() + bottom_;
        if (platform::ScrollView* scrollView = enclosingScrollView())
            height = std::max(height, maximumContentSizeForScrollView(scrollView).height());
        if (height != frame().height())
            adjustHeightWhileTiling(height);
    }
    // Rows that turned out taller than estimated may have pushed others out of the area. The full
    // area is used even when only the shown part was built, so that cells close by are kept for
    // the tiling after the paint.
    recycleCellsOutside(tileArea());
    for (int64_t s = 0; s < numberOfSections(); ++s) {
        Section& section = sections_[size_t(s)];
        if (section.header)
            section.header->setFrame(QRectF(section.origin,
                                            QSizeF(std::max(0.0, cellWidth_),
                                                   headerHeightForSection(s))));
    }
    // Every built cell is placed again, not only the new ones, since a changed height above moves
    // the cells below it.
    for (BVMacTableViewCell* cell : visibleCells())
        placeCell(cell, cell->indexPath());
    while (pool_.size() > MaximumPooledCells) {
        BVMacTableViewCell* cell = pool_.takeFirst();
        cell->removeFromSuperview();
        // Deleted later, from the event loop: a cell that asks for the next row can set off a
        // scroll and with it this tiling, and must not vanish while its own call is still running.
        cell->deleteLater();
    }
    tiling_ = false;
    // Before the first paint only the visible rows were built, so the rest is left to the watch.
    // The lock is already released here, as the watch's tiling needs it free.
    if (!tilesBeyondVisible())
        awaitFirstPaint();
    else if (onlyShown)
        awaitPaint();
}

void BVMacTableView::prepareReusableCells(const std::function<BVMacTableViewCell*()>& make)
{
    // The row height divides the area below, so a table without a fixed one gets no cells ahead;
    // without reuse they would have no one to serve.
    if (!autoReuseCells_ || rowHeight_ <= 0)
        return;
    // The part kept built once the table was painted: the visible one and half a screen
    // above and below.
    const double height = tilesBeyondVisible() ? tileArea().height() : 2 * tileArea().height();
    // A visible height of 400 makes an area of 800 in either case; with rows of 22 that is 36.4,
    // rounded up to 37 cells. The pool's limit caps the number, as tiling would delete the cells
    // above it again.
    const int64_t wanted = std::min<int64_t>(MaximumPooledCells,
                                             int64_t(std::ceil(height / double(rowHeight_))));
    // Cells in rows and cells in the pool both count, so a second call makes only what is still
    // missing.
    for (int64_t have = int64_t(visibleCells().size()) + pool_.size(); have < wanted; ++have) {
        BVMacTableViewCell* cell = make();
        if (!cell)
            return;
        cell->setDelegate(this);
        cell->setHidden(true);
        addSubview(cell);
        cell->prepareAhead();
        showOnceOutOfSight(cell, QSizeF(currentCellWidth(), double(rowHeight_)));
        poolCell(cell);
    }
}

void BVMacTableView::showOnceOutOfSight(BVMacTableViewCell* cell, const QSizeF& size)
{
    // Laid out at a row's size and shown once above the table, where nothing of it is drawn,
    // with every view it holds: the row that takes it first then only moves and fills it,
    // without first layouts and first shows (polish, pending geometry, accessibility).
    cell->setFrame(QRectF(QPointF(0, -2 * size.height()), size));
    // The hidden views are noted first, so that exactly these are hidden again at the end and the
    // cell keeps the state it was made with.
    QList<platform::View*> hidden;
    QList<platform::View*> walk = cell->subviews();
    while (!walk.isEmpty()) {
        platform::View* view = walk.takeLast();
        if (view->isHidden())
            hidden.append(view);
        walk.append(view->subviews());
    }
    // Shown before the cell itself is, so that they take part in its one show.
    for (platform::View* view : hidden)
        view->setHidden(false);
    cell->setHidden(false);
    cell->setHidden(true);
    for (platform::View* view : hidden)
        view->setHidden(true);
}

bool BVMacTableView::tilesBeyondVisible() const
{
    if (painted_)
        return true;
    // In a window that is not on screen nothing is painted first: tile as if it were. A table
    // not yet in a window (a tool's screen being built) or in a shown one waits for its paint.
    const QWidget* top = QWidget::window();
    return qobject_cast<const platform::Window*>(top) && !top->isVisible();
}

void BVMacTableView::awaitFirstPaint()
{
    // One watch at a time: several tilings before the first paint share the one already waiting.
    if (paintWatch_ || painted_)
        return;
    // A table never shown still gets its rows around the visible ones after a while.
    paintWatch_ = BVMacPaintWatch::afterNextPaint(this, [this] {
        // The watch is deleted later: a jump before that needs a watch of its own.
        paintWatch_ = nullptr;
        painted_ = true;
        tileRowsAfterPaint();
    });
}

void BVMacTableView::awaitPaint()
{
    if (paintWatch_)
        return; // its tiling comes after the next paint as well
    paintWatch_ = BVMacPaintWatch::afterNextPaint(this, [this] {
        paintWatch_ = nullptr;
        tileRowsAfterPaint();
    });
}

void BVMacTableView::tileRowsAfterPaint()
{
    if (tiling_ || printing_ || !isVisible()) {
        tileRows();
        return;
    }
    // Records what was just painted, for this one tiling only. adjustHeightWhileTiling() compares
    // against it to see whether the picture may stay; kept any longer, it would vouch for a
    // picture that has since changed.
    paintedLayout_ = shownLayout(shownArea());
    tileRows();
    paintedLayout_.reset();
}

std::vector<double> BVMacTableView::shownLayout(const QRectF& shown) const
{
    // A flat list of numbers, so that two layouts compare with a single ==: first the shown edges
    // and the width, then each section's number, origin and end, followed by its shown rows with
    // their top and bottom.
    std::vector<double> layout {shown.top(), shown.bottom(), frame().width()};
    const double bottom = shown.bottom() + 1;
    for (int64_t s = 0; s < numberOfSections(); ++s) {
        const Section& section = sections_[size_t(s)];
        if (section.origin.y() > bottom)
            continue;
        const double top = section.origin.y() + headerHeightForSection(s);
        layout.insert(layout.end(), {double(s), section.origin.x(), section.origin.y(),
                                     std::min(top + section.positions.total(), bottom)});
        const int64_t count = int64_t(section.cells.size());
        for (int64_t r = firstRowInArea(s, shown); r < count; ++r) {
            const double rowTop = top + section.positions.offsetOfRow(r);
            if (rowTop > bottom)
                break;
            // Bottoms are cut off one point past the shown edge, so that changes out of sight do
            // not count. With the edge at 600, a row from 590 to 612 is noted as 590 and 601, and
            // stays the same if it later ends at 620.
            layout.insert(layout.end(),
                          {double(r), rowTop,
                           std::min(rowTop + double(section.heights[size_t(r)]), bottom)});
        }
    }
    return layout;
}

void BVMacTableView::adjustHeightWhileTiling(double height)
{
    const QSizeF size(frame().width(), height);
    // Both heights reach past the part that shows (and its last rule): what shows of the table
    // itself is unchanged when its rows lie where they were painted. Only the newly exposed
    // part, none, is then repainted.
    const QRectF shown = shownArea();
    const bool keepPicture = paintedLayout_ && !testAttribute(Qt::WA_StaticContents)
        && std::min(frame().height(), height) >= shown.bottom() + 2
        && shownLayout(shown) == *paintedLayout_;
    // With this attribute Qt repaints only the newly exposed part on a resize. It is on for this
    // one call, and a table that already had it set is left alone, so that the reset below does
    // not take it away.
    if (keepPicture)
        setAttribute(Qt::WA_StaticContents, true);
    adjustFrameSizeWhileApplyingLayout(size);
    if (keepPicture)
        setAttribute(Qt::WA_StaticContents, false);
}

void BVMacTableView::recycleCellsOutside(const QRectF& area)
{
    for (BVMacTableViewCell* cell : visibleCells()) {
        if (cell->isPlaceholderCell() || isProtectedCell(cell))
            continue;
        const BVIndexPath path = cell->indexPath();
        const QRectF rect = rectForRowAtIndexPath(path);
        // A cell that merely touches the edge stays, matching the build loop in tileRows(), which
        // also takes rows that start exactly at the edge. A stricter test here would recycle cells
        // that were just built.
        if (rect.bottom() >= area.top() && rect.top() <= area.bottom())
            continue;
        // Only the pointer goes: the row keeps its measured height and its selection, so nothing
        // moves when its cell leaves, and the row is built again when it comes back.
        sections_[size_t(path.section())].cells[size_t(path.row())] = nullptr;
        if (autoReuseCells_) {
            poolCell(cell);
        } else {
            cell->removeFromSuperview();
            cell->deleteLater();
        }
    }
}

void BVMacTableView::viewDidMoveToSuperview()
{
    // Scrolling is followed only when the table sits directly in a clip view. A table nested
    // deeper inside a scrolled view does not listen to it.
    followScrollView(qobject_cast<platform::ClipView*>(superview()) ? enclosingScrollView()
                                                                    : nullptr);
}

void BVMacTableView::viewWillMoveToSuperview(platform::View* newSuperview)
{
    if (!newSuperview)
        followScrollView(nullptr);
}

void BVMacTableView::followScrollView(platform::ScrollView* scrollView)
{
    // The old connections go first; otherwise a table moved between scroll views would still react
    // to the one it left, and one set twice would run each handler twice.
    for (const QMetaObject::Connection& connection : std::as_const(scrollViewConnections_))
        disconnect(connection);
    scrollViewConnections_.clear();
    followedScrollView_ = scrollView;
    if (!scrollView)
        return;
    scrollViewConnections_.append(connect(scrollView, &platform::View::frameChanged, this,
                                          &BVMacTableView::scrollViewFrameSizeDidChange));
    // Scrolling only tiles: rows are built and recycled, but the width and the section origins are
    // left as they are unless a new row's height changes them.
    scrollViewConnections_.append(connect(scrollView->contentView(),
                                          &platform::ClipView::boundsOrDocumentChanged, this,
                                          &BVMacTableView::tileRows));
}

void BVMacTableView::scrollViewFrameSizeDidChange()
{
    // The width the rows get is the one a layout gives them (less the vertical scroller when
    // they overflow); only a change of it measures the built rows again. A new height, or the
    // scroll view's frame set again, only sizes the table and tiles its rows.
    relayoutAllRows();
}

// Selection.

void BVMacTableView::selectCell(BVMacTableViewCell* cell, bool clearPreviousSelection)
{
    if (!cell)
        return;
    // Has to come before the new row is marked, because it clears every row's flag and the range
    // anchor as well.
    if (clearPreviousSelection)
        clearSelection();
    cell->setSelected(true);
    selectedIndexPath_ = cell->indexPath();
    setRowSelected(cell->indexPath(), true);
    // A plain selection starts a new range. With the end cleared, the next selectRangeToCell() has
    // no earlier range to take back and leaves rows added singly alone.
    rangeStart_ = cell->indexPath();
    rangeEnd_.reset();
    notifyAccessibleSelection();
}

void BVMacTableView::deselectCell(BVMacTableViewCell* cell)
{
    if (!cell)
        return;
    cell->setSelected(false);
    // Only the current row is forgotten; other selected rows keep their flags, and no new current
    // row is picked among them.
    if (selectedIndexPath_ && *selectedIndexPath_ == cell->indexPath())
        selectedIndexPath_.reset();
    setRowSelected(cell->indexPath(), false);
    notifyAccessibleSelection();
}

// Calls visit for each row between the two paths, both ends included, in either direction. From
// (1, 1) back to (0, 2), with four rows in section 0, it visits (1, 1), (1, 0), (0, 3) and (0, 2).
template <class Visit>
void BVMacTableView::walkRange(const BVIndexPath& from, const BVIndexPath& to, Visit visit) const
{
    const bool backward = to < from;
    BVIndexPath path = from;
    // A walk visits rows of existing sections only, at most every row once.
    while (path.section() >= 0 && path.section() < numberOfSections()) {
        const int64_t rows = numberOfRowsInSection(path.section());
        // A start beyond its section's end is pulled back to the last row. In an empty section
        // that gives row -1, which is not visited.
        if (path.row() >= rows)
            path.setRow(rows - 1);
        if (rows > 0)
            visit(path);
        // Also stops once the path has passed the end, since an end that is not an existing row
        // would not be met exactly.
        if (path == to || (backward ? path < to : to < path))
            return;
        if (rows == 0 || BVIndexPath::iterate(path, rows, backward)) {
            if (rows == 0)
                path = backward ? BVIndexPath(path.section() - 1, INT64_MAX)
                                : BVIndexPath(path.section() + 1, 0);
            if (path.section() < 0 || path.section() >= numberOfSections())
                return;
            // Going back, a section is entered at its last row; its length is known only now.
            if (backward)
                path.setRow(numberOfRowsInSection(path.section()) - 1);
        }
    }
}

void BVMacTableView::selectRangeToCell(BVMacTableViewCell* cell)
{
    if (!cell)
        return;
    // A range begun without an earlier selection starts at the very first row.
    const BVIndexPath anchor = rangeStart_.value_or(BVIndexPath(0, 0));
    // The previous range is taken back before the new one is set, so that a range can shrink:
    // anchored at row 2 and moved from row 6 to row 4, rows 2 to 6 are cleared and 2 to 4 selected
    // again.
    if (rangeEnd_) {
        walkRange(anchor, *rangeEnd_, [this](const BVIndexPath& path) {
            if (BVMacTableViewCell* built = cellForRowAtIndexPath(path))
                built->setSelected(false);
            setRowSelected(path, false);
        });
    }
    rangeEnd_ = cell->indexPath();
    walkRange(anchor, *rangeEnd_, [this](const BVIndexPath& path) {
        if (isRowFiltered(path))
            return;
        // The flag is set with or without a cell; a row built later shows its selection through
        // applySelectionState().
        if (BVMacTableViewCell* built = cellForRowAtIndexPath(path))
            built->setSelected(true);
        setRowSelected(path, true);
    });
    notifyAccessibleSelection();
}

void BVMacTableView::selectAllCells()
{
    if (!allowsMultipleSelections_)
        return;
    // The current row stays where it is if there is one; otherwise the first row becomes it, so
    // that the keyboard has somewhere to start from.
    if (!selectedIndexPath_) {
        if (BVMacTableViewCell* first = firstCell())
            selectedIndexPath_ = first->indexPath();
    }
    rangeStart_.reset();
    rangeEnd_.reset();
    for (int64_t s = 0; s < numberOfSections(); ++s) {
        for (int64_t r = 0; r < numberOfRowsInSection(s); ++r) {
            const BVIndexPath path(s, r);
            // A row a search hides is not taken along (nor kept from before).
            const bool shown = !isRowFiltered(path);
            setRowSelected(path, shown);
            if (!shown)
                continue;
            if (BVMacTableViewCell* cell = cellForRowAtIndexPath(path))
                cell->setSelected(true);
        }
    }
    setNeedsDisplay();
    notifyAccessibleSelection();
}

void BVMacTableView::clearSelectionNeedingDisplay(bool display)
{
    // Finds the cells through the flags, so the flags may only be cleared afterwards. Rows without
    // a cell need nothing here.
    for (const Section& section : sections_)
        for (int64_t r : selectedRowsOf(section))
            if (BVMacTableViewCell* cell = section.cells[size_t(r)])
                cell->setSelected(false);
    selectedIndexPath_.reset();
    clearSelectedRows();
    rangeStart_.reset();
    rangeEnd_.reset();
    if (display)
        setNeedsDisplay();
    notifyAccessibleSelection();
}

void BVMacTableView::setRowState(Section& section, size_t row, uint8_t state)
{
    // Replaces everything except the selection: a selected row that is measured and then forgotten
    // goes from Selected with Measured back to Selected alone.
    section.flags[row] = uint8_t((section.flags[row] & Selected) | state);
}

bool BVMacTableView::isRowSelected(const BVIndexPath& path) const
{
    return validPath(path)
        && (sections_[size_t(path.section())].flags[size_t(path.row())] & Selected);
}

void BVMacTableView::setRowSelected(const BVIndexPath& path, bool selected)
{
    if (!validPath(path))
        return;
    uint8_t& flags = sections_[size_t(path.section())].flags[size_t(path.row())];
    // An unchanged flag returns before the cached set is dropped, so that selecting the same row
    // again does not cause a new walk over all the rows.
    if (bool(flags & Selected) == selected)
        return;
    flags = selected ? uint8_t(flags | Selected) : uint8_t(flags & ~Selected);
    selectedPaths_.reset();
}

std::vector<int64_t> BVMacTableView::selectedRowsOf(const Section& section)
{
    std::vector<int64_t> rows;
    for (size_t r = 0; r < section.flags.size(); ++r)
        if (section.flags[r] & Selected)
            rows.push_back(int64_t(r));
    return rows;
}

void BVMacTableView::clearSelectedRows()
{
    for (Section& section : sections_)
        for (uint8_t& flags : section.flags)
            flags &= uint8_t(~Selected);
    selectedPaths_.reset();
}

const QSet<BVIndexPath>& BVMacTableView::allIndexPathsForSelectedRows()
{
    // Built on the first question after a change and then kept. The next change of the selection
    // drops the set, so a caller that goes on selecting must copy it and not hold the reference.
    if (!selectedPaths_) {
        QSet<BVIndexPath> paths;
        for (size_t s = 0; s < sections_.size(); ++s)
            for (int64_t r : selectedRowsOf(sections_[s]))
                paths.insert(BVIndexPath(int64_t(s), r));
        selectedPaths_ = std::move(paths);
    }
    return *selectedPaths_;
}

void BVMacTableView::notifyAccessibleSelection()
{
    // Finding the row's index takes work on every change of the selection, which is spared when no
    // one is listening.
    if (!BVMacTableViewAccessible::isListening())
        return;
    QAccessibleEvent within(this, QAccessible::SelectionWithin);
    BVMacTableViewAccessible::post(&within);
    const auto* list
        = dynamic_cast<BVMacTableViewAccessible*>(QAccessible::queryAccessibleInterface(this));
    // -1 stands for no current row or one the accessible list does not have. The general notice
    // has gone out by then, so clearing the selection is announced as well.
    const int index = list && selectedIndexPath_ ? list->indexOfPath(*selectedIndexPath_) : -1;
    if (index < 0)
        return;
    if (list->isGrouped()) {
        // The row sits in its section's group: the event names the row itself.
        if (QAccessibleInterface* row = list->rowInterface(*selectedIndexPath_)) {
            QAccessibleEvent selection(row, QAccessible::Selection);
            BVMacTableViewAccessible::post(&selection);
        }
        return;
    }
    QAccessibleEvent selection(this, QAccessible::Selection);
    selection.setChild(index);
    BVMacTableViewAccessible::post(&selection);
}

void BVMacTableView::selectCellWithIndexPath(const BVIndexPath& path)
{
    if (BVMacTableViewCell* cell = builtCellForRowAtIndexPath(path))
        selectCell(cell, true);
}

void BVMacTableView::performSelectRowAtIndexPath(const BVIndexPath& path)
{
    BVMacTableViewCell* cell = builtCellForRowAtIndexPath(path);
    if (!cell)
        return;
    // The focus also shields the cell: isProtectedCell() keeps a tiling from pooling it before the
    // selection is made.
    if (platform::Window* w = window())
        w->makeFirstResponder(cell);
    didSelectRowAtIndexPath(cell->indexPath(), BVMacTableViewCell::SelectOnly);
}

std::optional<BVIndexPath> BVMacTableView::stepPath(const BVIndexPath& from, bool forward,
                                                    bool respectFiltered) const
{
    if (from.section() < 0 || from.section() >= numberOfSections())
        return std::nullopt;
    int64_t s = from.section();
    int64_t r = from.row();
    for (;;) {
        r += forward ? 1 : -1;
        // A loop and not a single step, since empty sections are passed over: from the last row of
        // section 0 with section 1 empty, the next path is (2, 0). The starting row may lie one
        // past the end, as lastCellRespectingFiltered() gives it.
        while (r < 0 || r >= numberOfRowsInSection(s)) {
            s += forward ? 1 : -1;
            if (s < 0 || s >= numberOfSections())
                return std::nullopt;
            r = forward ? 0 : numberOfRowsInSection(s) - 1;
        }
        const BVIndexPath path(s, r);
        const Section& section = sections_[size_t(s)];
        if (section.flags[size_t(r)] & NoCell)
            continue;
        if (respectFiltered && isRowFiltered(path))
            continue;
        return path;
    }
}

BVMacTableViewCell* BVMacTableView::nextCellForIndexPath(const std::optional<BVIndexPath>& path,
                                                         bool, bool respectFiltered)
{
    if (!path)
        return nullptr;
    std::optional<BVIndexPath> at = *path;
    // Goes on when a row yields no cell: stepPath() skips rows known to have none, but that an
    // unbuilt row has none shows only when it is built.
    while ((at = stepPath(*at, true, respectFiltered)))
        if (BVMacTableViewCell* cell = builtCellForRowAtIndexPath(*at))
            return cell;
    return nullptr;
}

BVMacTableViewCell* BVMacTableView::previousCellForIndexPath(
    const std::optional<BVIndexPath>& path, bool, bool respectFiltered)
{
    if (!path)
        return nullptr;
    std::optional<BVIndexPath> at = *path;
    while ((at = stepPath(*at, false, respectFiltered)))
        if (BVMacTableViewCell* cell = builtCellForRowAtIndexPath(*at))
            return cell;
    return nullptr;
}

BVMacTableViewCell* BVMacTableView::firstCellRespectingFiltered(bool respectFiltered)
{
    if (numberOfSections() == 0)
        return nullptr;
    const BVIndexPath start(0, 0);
    // The first row is tested by itself, because stepping on from it would never return it.
    if (numberOfRowsInSection(0) > 0 && !(sections_[0].flags[0] & NoCell)
        && !(respectFiltered && isRowFiltered(start)))
        return builtCellForRowAtIndexPath(start);
    return nextCellForIndexPath(start, true, respectFiltered);
}

BVMacTableViewCell* BVMacTableView::lastCellRespectingFiltered(bool respectFiltered)
{
    const int64_t last = numberOfSections() - 1;
    if (last < 0)
        return nullptr;
    const int64_t rows = numberOfRowsInSection(last);
    const BVIndexPath end(last, rows);
    // One past the last row steps back onto it.
    return previousCellForIndexPath(end, true, respectFiltered);
}

void BVMacTableView::scrollRowToVisible(const BVIndexPath& path)
{
    // Rows measured on the way in may move the row again: scroll until it stays in view.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Ends as soon as no further scroll was needed. The bound of eight keeps rows whose
        // heights go on changing from holding the loop for good.
        if (!builtCellForRowAtIndexPath(path) || !scrollRectToVisible(rectForRowAtIndexPath(path)))
            return;
    }
}

BVMacTableViewCell* BVMacTableView::cellForScrollCommand(const QString& command)
{
    if (command == QLatin1String("scrollToBeginningOfDocument:"))
        return firstCellRespectingFiltered(true);
    if (command == QLatin1String("scrollToEndOfDocument:"))
        return lastCellRespectingFiltered(true);
    // Anything else that gets this far counts as Page Up; doCommandBySelector() passes only the
    // four scroll commands.
    const bool down = command == QLatin1String("scrollPageDown:");
    const QRectF visible = visibleRect();
    if (visible.isEmpty())
        return nullptr;
    // From the selected row, or with none on screen from the row at the top of the view.
    std::optional<BVIndexPath> from = selectedIndexPath_;
    if (!from || !visible.intersects(rectForRowAtIndexPath(*from))) {
        from.reset();
        const double x = (sections_.empty() ? left_ : sections_.front().origin.x()) + 1;
        // Looks down the view point by point, since the top may show a header or empty space. One
        // point in from the left edge is surely inside the rows when they have a width above 1.
        for (double y = visible.top(); !from && y < visible.bottom(); y += 1)
            from = indexPathForRowAtPoint(QPointF(x, y));
        if (!from)
            return down ? firstCellRespectingFiltered(true) : nullptr;
    }
    // A page on from the row: the farthest row that would still be wholly in view with the row
    // at the view's other edge, so that Page Down and Page Up undo each other.
    const QRectF row = rectForRowAtIndexPath(*from);
    // For 400 visible points and a row from 100 to 122, Page Down may reach 500. With rows 23
    // apart, the one from 491 to 513 is cut off, and the one from 468 to 490 is chosen.
    const double limit = down ? row.top() + visible.height() : row.bottom() - visible.height();
    if (limit >= bounds().height())
        return lastCellRespectingFiltered(true);
    if (limit <= 0)
        return firstCellRespectingFiltered(true);
    // Over a section header or a filtered row: the nearest row back towards the start.
    const double x = row.center().x();
    for (double y = down ? limit - 1 : limit; down ? y > row.bottom() : y < row.top();
         y += down ? -1 : 1) {
        const auto path = indexPathForRowAtPoint(QPointF(x, y));
        if (!path || isRowFiltered(*path))
            continue;
        const QRectF found = rectForRowAtIndexPath(*path);
        if (down ? found.bottom() > limit : found.top() < limit) {
            // Jumps to the near edge of the row that was cut; the loop's own step then lands in
            // the next row towards the start.
            y = down ? found.top() : found.bottom() - 1; // cut by the edge: the next one in
            continue;
        }
        if (BVMacTableViewCell* cell = builtCellForRowAtIndexPath(*path))
            return cell;
    }
    // No row fits within the page, as when a row is taller than the view: move by one row, so that
    // the key still gets on.
    return down ? nextCellForIndexPath(*from, true, true)
                : previousCellForIndexPath(*from, true, true);
}

void BVMacTableView::moveToCell(BVMacTableViewCell* target, bool extendingSelection)
{
    if (!target)
        return;
    // Selecting and moving the focus run code of the window and the views, which may delete the
    // cell. The guarded pointer then turns null, and the test after the focus change ends the
    // move.
    QPointer<BVMacTableViewCell> cell(target);
    if (extendingSelection)
        selectRangeToCell(cell);
    else
        selectCell(cell, true);
    // The focus comes before the scrolling, because the tiling that scrolling sets off leaves the
    // focused cell in its row.
    if (platform::Window* w = window())
        w->makeFirstResponder(cell);
    if (!cell)
        return;
    const BVIndexPath path = cell->indexPath();
    scrollRowToVisible(path);
    setNeedsDisplay();
    if (delegateImplements(BVMacTableViewDelegate::DidSelectRow))
        delegate()->didSelectRowAtIndexPath(this, path);
}

void BVMacTableView::mouseClickedAtLocation(const QPointF&, uint64_t)
{
}

void BVMacTableView::mouseDoubleClickedAtLocation(const QPointF& location, uint64_t)
{
    startInlineEditingRowAtIndexPath(std::nullopt, location);
}

// Events.

bool BVMacTableView::becomeFirstResponder()
{
    // The table passes the focus on to the current row, building it if it had scrolled away, so
    // that the row's own key handling takes over. Without a current row the table keeps the focus.
    if (selectedIndexPath_) {
        if (BVMacTableViewCell* cell = builtCellForRowAtIndexPath(*selectedIndexPath_))
            if (platform::Window* w = window())
                w->makeFirstResponder(cell);
    }
    return true;
}

void BVMacTableView::mouseDown(const platform::Event&)
{
    if (platform::Window* w = window())
        w->makeFirstResponder(this);
    if (clearSelectionOnBackgroundClick_)
        clearSelection();
}

void BVMacTableView::mouseUp(const platform::Event& event)
{
    clickLocation_ = convertPointFromView(event.locationInWindow(), nullptr);
    clickModifierFlags_ = event.modifierFlags();
    // A press released outside the table is not a click. The location and the modifiers are stored
    // all the same.
    if (!QRectF(0, 0, frame().width(), frame().height()).contains(clickLocation_))
        return;
    if (event.clickCount() == 1)
        mouseClickedAtLocation(clickLocation_, clickModifierFlags_);
    else if (event.clickCount() == 2)
        mouseDoubleClickedAtLocation(clickLocation_, clickModifierFlags_);
}

void BVMacTableView::keyDown(const platform::Event& event)
{
    interpretKeyEvents(event);
}

bool BVMacTableView::doCommandBySelector(const QString& command)
{
    platform::Window* w = window();
    const bool focused = w && w->firstResponder() == this;
    if (command == QLatin1String("moveDown:") || command == QLatin1String("moveUp:")) {
        // Only with the table itself focused; rows ask through the cell-delegate calls.
        if (!focused)
            return true;
        // Down enters the list at its first row and Up at its last, passing over the rows a filter
        // hides.
        BVMacTableViewCell* cell = command == QLatin1String("moveDown:")
                                       ? firstCellRespectingFiltered(true)
                                       : lastCellRespectingFiltered(true);
        if (cell) {
            selectCell(cell, true);
            w->makeFirstResponder(cell);
            scrollRowToVisible(cell->indexPath());
            setNeedsDisplay();
        }
        return true;
    }
    // Home, End and the page keys move the selection with the list, as any list view does.
    if (command == QLatin1String("scrollToBeginningOfDocument:")
        || command == QLatin1String("scrollToEndOfDocument:")
        || command == QLatin1String("scrollPageUp:") || command == QLatin1String("scrollPageDown:")) {
        // Without a target, such as Page Up with no row on screen, nothing moves, but the command
        // still counts as handled.
        moveToCell(cellForScrollCommand(command), false);
        return true;
    }
    // Escape leaves the table as the completion command does.
    if (command == QLatin1String("complete:") || command == QLatin1String("cancelOperation:")) {
        platform::trace(QStringLiteral("[BVMacTableView complete:]"));
        if (delegateImplements(BVMacTableViewDelegate::DidExitTableView))
            delegate()->didExitTableView(this);
        return true;
    }
    if (command == QLatin1String("insertTab:") || command == QLatin1String("insertBacktab:")) {
        platform::View* step =
            command == QLatin1String("insertTab:") ? nextKeyView() : previousKeyView();
        if (step && w)
            w->makeFirstResponder(step);
        return true;
    }
    return BVMacLayoutableView::doCommandBySelector(command);
}

QBrush BVMacTableView::backgroundBrush() const
{
    // The choices build on each other: the table's own colour, then the delegate's colour, then
    // the delegate's tile, each replacing the one before only if the delegate really returns one.
    // An invalid colour gives an empty brush, and nothing is filled.
    QBrush background = backgroundColor_.isValid() ? QBrush(backgroundColor_) : QBrush();
    if (delegateImplements(BVMacTableViewDelegate::BackgroundColor)) {
        if (auto colour = std::dynamic_pointer_cast<BVMacColor>(
                delegate()->backgroundColorForTableView(const_cast<BVMacTableView*>(this))))
            background = QBrush(colour->macColor());
    }
    if (delegateImplements(BVMacTableViewDelegate::BackgroundTile)) {
        if (auto tile = std::dynamic_pointer_cast<BVMacImage>(
                delegate()->backgroundTileForTableView(const_cast<BVMacTableView*>(this)))) {
            // Picks the picture made for the screen's scale, so that the tile stays sharp on a 2x
            // display.
            background = QBrush(tile->macImage().representationForScale(devicePixelRatioF()));
            // The pattern starts at the bottom left, as the platform's pattern phase (0, H).
            background.setTransform(QTransform::fromTranslate(0, frame().height()));
        }
    }
    return background;
}

void BVMacTableView::setBackgroundColor(const QColor& color)
{
    backgroundColor_ = color;
    // Goes by the full brush and not by this colour, since the delegate's colour or tile may still
    // cover it.
    setOpaqueFill(backgroundBrush());
}

void BVMacTableView::setDelegate(BVMacTableViewDelegate* delegate)
{
    delegate_ = delegate;
    setOpaqueFill(backgroundBrush());
}

void BVMacTableView::drawRect(QPainter& painter, const QRectF& dirtyRect)
{
    const double width = frame().width();
    const double height = frame().height();
    QColor separatorColour = rowSeparatorColor_;
    if (delegateImplements(BVMacTableViewDelegate::RowSeparatorColor)) {
        if (auto colour = std::dynamic_pointer_cast<BVMacColor>(
                delegate()->rowSeparatorColorForTableView(this)))
            separatorColour = colour->macColor();
    }
    platform::Image separatorImage;
    if (delegateImplements(BVMacTableViewDelegate::RowSeparatorImage)) {
        if (auto image = std::dynamic_pointer_cast<BVMacImage>(
                delegate()->rowSeparatorImageForTableView(this)))
            separatorImage = image->macImage();
    }

    const QBrush background = backgroundBrush();
    // The delegate may answer otherwise now than when the table last asked: follow it.
    if (isOpaque(background) != testAttribute(Qt::WA_OpaquePaintEvent)) {
        setOpaqueFill(background);
        update();
    }
    if (background.style() != Qt::NoBrush)
        painter.fillRect(dirtyRect, background);
    // Ends the drawing for a table without separators; the accessory line and the filler lines
    // further down are left out with them.
    if (!separatorColour.isValid() && separatorImage.isNull())
        return;

    const double indent = rowSeparatorIndentation_;
    const double separatorWidth = width - indent;
    auto separatorAt = [&](double y) {
        // Separators outside the dirty part are skipped, with one point to spare at the top, as a
        // line at y reaches to y + 1.
        if (y + 1 < dirtyRect.top() || y > dirtyRect.bottom())
            return;
        if (!separatorImage.isNull()) {
            // An image is stretched to the width but keeps its own height, while a plain colour is
            // a one-point line aligned to the screen's pixels.
            const QSizeF size = separatorImage.size();
            separatorImage.drawInRect(painter, QRectF(indent, y, separatorWidth, size.height()),
                                      QPainter::CompositionMode_SourceOver, 1.0);
        } else {
            painter.fillRect(backingAlignedRect(QRectF(indent, y, separatorWidth, 1)),
                             separatorColour);
        }
    };
    // Only the rows in the dirty part are visited: a long table is not walked row by row.
    double y = 0;
    for (int64_t s = 0; s < numberOfSections(); ++s) {
        const Section& section = sections_[size_t(s)];
        const double top = section.origin.y() + headerHeightForSection(s);
        const int64_t count = int64_t(section.cells.size());
        if (count == 0)
            continue;
        // One point further up, because the dirty part may begin right on the separator of the row
        // above. The clamp turns the -1 of a part above the rows, and the count of one below them,
        // into real rows.
        int64_t first = std::clamp<int64_t>(section.positions.rowAtOffset(dirtyRect.top() - top - 1),
                                            0, count - 1);
        while (first > 0 && section.heights[size_t(first - 1)] == 0)
            --first;
        for (int64_t r = first; r < count; ++r) {
            // The line lies at the row's bottom edge, in the extra point of the row's extent, and
            // so covers nothing of the cell.
            const double bottom = top + section.positions.offsetOfRow(r) + section.heights[size_t(r)];
            if (bottom > dirtyRect.bottom() + 1)
                break;
            separatorAt(bottom);
        }
        // Past the last row's separator.
        y = top + section.positions.offsetOfRow(count - 1) + section.heights.back() + 1;
    }
    // A vertical line from below the last row down to the table's bottom; a negative offset turns
    // it off.
    if (height > y && accessoryLineColor_.isValid() && accessoryLineOffset_ >= 0)
        painter.fillRect(backingAlignedRect(QRectF(accessoryLineOffset_, y, 1, height - y)),
                         accessoryLineColor_);
    // Filler separators rule the empty area below the last row.
    while (y < height - bottom_) {
        // Goes on in the rhythm of the rows: with a row height of 22 a line follows every 23
        // points, as if empty rows stood there.
        y += double(rowHeight_);
        separatorAt(y);
        y += 1;
    }
}

void BVMacTableView::beginPagination()
{
    // The next page starts at the top of the table. Each call of adjustRemainingPageHeight() then
    // takes up where the one before it stopped, so this has to run before the first page.
    nextPageStartSection_ = 0;
    nextPageStartRow_ = 0;
}

double BVMacTableView::adjustRemainingPageHeight(double remaining)
{
    if (nextPageStartSection_ >= numberOfSections())
        return remaining;
    for (int64_t s = nextPageStartSection_; s < numberOfSections(); ++s) {
        const Section& section = sections_[size_t(s)];
        const int64_t start = s == nextPageStartSection_ ? nextPageStartRow_ : 0;
        // The header is counted together with the section's first row, so that it does not end a
        // page without a row beneath it. A section continued from the page before has no header to
        // count.
        double extra = start == 0 ? headerHeightForSection(s) : 0;
        for (int64_t r = start; r < int64_t(section.heights.size()); ++r) {
            const double h = section.heights[size_t(r)];
            // With 100 left, a header of 20 and rows of 22, the first row leaves 57, the next two
            // 34 and 11. The fourth does not fit: it is noted as the start of the next page, and
            // the 11 points over are returned.
            if (h + extra > remaining) {
                nextPageStartSection_ = s;
                nextPageStartRow_ = r;
                return remaining;
            }
            remaining -= extra + h + 1;
            extra = 0;
        }
        // The following section starts at its first row.
        nextPageStartRow_ = 0;
    }
    // Everything fits. The start is set past the last section, so that further calls return their
    // height unchanged.
    nextPageStartSection_ = numberOfSections();
    return remaining;
}

// The cell-delegate protocol.

void BVMacTableView::willSelectRowAtIndexPath(const BVIndexPath&)
{
    platform::trace(QStringLiteral("[BVMacTableView willSelectRowAtIndexPath]"));
}

void BVMacTableView::didSelectRowAtIndexPath(const BVIndexPath& path, int32_t selectionMode)
{
    platform::trace(QStringLiteral("[BVMacTableView didSelectRowAtIndexPath]"));
    // Built if need be, as the path may name a row that is out of view; a row without a cell
    // changes no selection.
    BVMacTableViewCell* cell = builtCellForRowAtIndexPath(path);
    if (cell) {
        switch (selectionMode) {
        case BVMacTableViewCell::SelectOnly:
            selectCell(cell, true);
            break;
        case BVMacTableViewCell::SelectAdd:
            selectCell(cell, false);
            break;
        case BVMacTableViewCell::SelectRemove:
            deselectCell(cell);
            break;
        case BVMacTableViewCell::SelectRange:
            selectRangeToCell(cell);
            break;
        default:
            break;
        }
    }
    setNeedsDisplay();
    // Told after every mode, deselection included, and after the table's own state is up to date,
    // so the delegate can ask for the selected rows from here.
    if (delegateImplements(BVMacTableViewDelegate::DidSelectRow))
        delegate()->didSelectRowAtIndexPath(this, path);
}

void BVMacTableView::cellDidSelectAllRows(BVMacTableViewCell*)
{
    selectAllCells();
}

void BVMacTableView::didDoubleClickRowAtIndexPath(const BVIndexPath& path)
{
    if (delegateImplements(BVMacTableViewDelegate::DidDoubleClickRow))
        delegate()->didDoubleClickRowAtIndexPath(this, path);
}

void BVMacTableView::accessoryButtonTappedForRowWithIndexPath(const BVIndexPath& path)
{
    if (delegateImplements(BVMacTableViewDelegate::AccessoryButtonTapped))
        delegate()->accessoryButtonTappedForRowWithIndexPath(this, path);
}

void BVMacTableView::accessoryButtonDoubleTappedForRowWithIndexPath(const BVIndexPath& path)
{
    if (delegateImplements(BVMacTableViewDelegate::AccessoryButtonDoubleTapped))
        delegate()->accessoryButtonDoubleTappedForRowWithIndexPath(this, path);
}

void BVMacTableView::didAutoResizeControl(BVMacTableViewCell* cell, platform::View*)
{
    // Measures the row anew and stores its height; without a change in height there is nothing to
    // move, and the layout is spared.
    const double delta = reloadRowHeightOfCell(cell);
    platform::trace([&] {
        return QStringLiteral("### cell:didAutoResizeControl: -- deltaHeight = %1")
            .arg(delta, 0, 'f', 6);
    });
    if (delta == 0)
        return;
    adjustFrameSizeToTotalWidth(bounds().width(), bounds().height() + delta,
                                enclosingScrollView());
    // Moves the rows below to their new places. The cell's frame is current only after this, so
    // the scrolling has to come last.
    relayoutAllRows();
    scrollRectToVisible(cell->frame());
}

bool BVMacTableView::cellCanInlineInsert(BVMacTableViewCell* cell)
{
    BVMacTableViewDataSource* source = dataSource();
    // The question is optional for a data source, so its mask is tested first; without an answer,
    // inserting inline is off.
    if (!source || !cell
        || !(source->implementedDataSourceOperations() & BVMacTableViewDataSource::CanInlineInsertRow))
        return false;
    return source->canInlineInsertRowAtIndexPath(this, cell->indexPath());
}

void BVMacTableView::cellRequestsNextCell(BVMacTableViewCell* cell, bool extendingSelection)
{
    // Rows hidden by the filter are passed over. At the last row there is no next cell, and
    // moveToCell() then does nothing.
    if (cell)
        moveToCell(nextCellForIndexPath(cell->indexPath(), true, true), extendingSelection);
}

void BVMacTableView::cellRequestsPreviousCell(BVMacTableViewCell* cell, bool extendingSelection)
{
    if (cell)
        moveToCell(previousCellForIndexPath(cell->indexPath(), true, true), extendingSelection);
}

void BVMacTableView::cellRequestsNextSection(BVMacTableViewCell* cell, bool extendingSelection)
{
    if (!cell)
        return;
    const BVIndexPath from = cell->indexPath();
    for (int64_t s = from.section() + 1; s < numberOfSections(); ++s) {
        const int64_t rows = numberOfRowsInSection(s);
        if (rows > 0) {
            // Keeps the row number where it can: from row 7, a section of three rows is entered at
            // row 2, its last. Empty sections are passed over.
            moveToCell(builtCellForRowAtIndexPath(BVIndexPath(s, std::min(from.row(), rows - 1))),
                       extendingSelection);
            return;
        }
    }
}

void BVMacTableView::cellRequestsPreviousSection(BVMacTableViewCell* cell,
                                                 bool extendingSelection)
{
    if (!cell)
        return;
    const BVIndexPath from = cell->indexPath();
    for (int64_t s = from.section() - 1; s >= 0; --s) {
        const int64_t rows = numberOfRowsInSection(s);
        // The same rule backwards: the nearest earlier section with rows, at the same row number
        // or its last row.
        if (rows > 0) {
            moveToCell(builtCellForRowAtIndexPath(BVIndexPath(s, std::min(from.row(), rows - 1))),
                       extendingSelection);
            return;
        }
    }
}

void BVMacTableView::cellDidExitRow(BVMacTableViewCell*)
{
    if (delegateImplements(BVMacTableViewDelegate::DidExitTableView))
        delegate()->didExitTableView(this);
}

std::shared_ptr<platform::Menu> BVMacTableView::contextMenuForCell(BVMacTableViewCell* cell)
{
    // The menu speaks for a single row, so there is none while several are selected.
    if (!cell || allIndexPathsForSelectedRows().size() > 1
        || !delegateImplements(BVMacTableViewDelegate::ContextMenuForRow))
        return nullptr;
    return delegate()->contextMenuForRowAtIndexPath(this, cell->indexPath());
}

std::shared_ptr<platform::Menu> BVMacTableView::contextMenuForAccessoryViewOfCell(
    BVMacTableViewCell* cell)
{
    // Unlike the row's menu, this one is offered with several rows selected too, as it belongs to
    // this cell's accessory alone.
    if (!cell || !delegateImplements(BVMacTableViewDelegate::ContextMenuForAccessoryView))
        return nullptr;
    return delegate()->contextMenuForAccessoryViewOfRowAtIndexPath(this, cell->indexPath());
}
