// Inline insertion and editing of the table view: the placeholder row a new row is typed into,
// its commit or its deferred cancellation, and Return and Tab moving on from row to row.
#include "toolkit/BVMacTableView.h"

#include "core/Log.h"
#include "platform/TextField.h"
#include "platform/Window.h"

#include <algorithm>

// An explicit default section wins, with -1 standing for none set. Otherwise new rows go to the
// first section when insertion is reversed and to the last one when it is not: 2 for a table of
// three sections. A table without sections would get -1 here, which is why the insertion code
// returns early when numberOfSections() is 0.
int64_t BVMacTableView::sectionForInsertion() const
{
    if (defaultInsertionSection_ != -1)
        return defaultInsertionSection_;
    if (reverseInsertionDirection_)
        return 0;
    return numberOfSections() - 1;
}

// The point has no influence here: the section is the same one that is chosen without a point.
int64_t BVMacTableView::sectionForInsertionAtPoint(const QPointF&) const
{
    return sectionForInsertion();
}

// Does nothing while a placeholder row is open, so asking twice does not open a second one.
void BVMacTableView::startInlineEditingRowAtIndexPath(const std::optional<BVIndexPath>& path)
{
    if (!placeholderCell_)
        startInlineEditingRowAtIndexPathInsertionSection(path, sectionForInsertion());
}

void BVMacTableView::startInlineEditingRowAtIndexPath(const std::optional<BVIndexPath>& path,
                                                      const QPointF& insertionPoint)
{
    if (!placeholderCell_)
        startInlineEditingRowAtIndexPathInsertionSection(
            path, sectionForInsertionAtPoint(insertionPoint));
}

// A valid path edits the row that is there. Any other path is taken as the place for a new
// placeholder row, such as row 4 in a section whose rows are 0 to 3. The data source is asked for
// a place only when no path was given; if that yields none either, the placeholder goes after the
// last row of the last section.
void BVMacTableView::startInlineEditingRowAtIndexPathInsertionSection(
    const std::optional<BVIndexPath>& path, int64_t section)
{
    BVMacTableViewDataSource* source = dataSource();
    if (!source || numberOfSections() == 0)
        return;
    BVMacTableViewCell* cell = nullptr;
    if (path && validPath(*path)) {
        cell = builtCellForRowAtIndexPath(*path);
    } else {
        std::optional<BVIndexPath> at = path;
        if (!at && (source->implementedDataSourceOperations()
                    & BVMacTableViewDataSource::PlaceholderIndexPathForAppending))
            at = source->placeholderIndexPathForAppendingToSection(this, section);
        if (!at) {
            const int64_t last = numberOfSections() - 1;
            at = BVIndexPath(last, numberOfRowsInSection(last));
        }
        cell = insertPlaceholderCellAtIndexPath(*at);
    }
    focusFirstKeyViewOfCell(cell);
}

// Accepts null, so callers may pass on the result of an insertion that failed. The row is scrolled
// into view before its first key view is made first responder.
void BVMacTableView::focusFirstKeyViewOfCell(BVMacTableViewCell* cell)
{
    if (!cell)
        return;
    platform::View* first = cell->firstKeyView();
    platform::log(QStringLiteral("### first key VIEW: %1")
                      .arg(first ? QString::fromLatin1(first->metaObject()->className())
                                 : QStringLiteral("(null)")));
    if (!first)
        return;
    const BVIndexPath path = cell->indexPath();
    scrollRowToVisible(path);
    // Only a text field has to be activated through its cell; another kind of key view just
    // becomes first responder.
    if (auto* field = dynamic_cast<platform::TextField*>(first))
        cell->activateField(field);
    if (platform::Window* w = window())
        w->makeFirstResponder(first);
}

// Returns null, with the table unchanged, when the data source offers no placeholder cells, the
// section does not exist or no cell comes back. On success the row exists only in the table:
// nothing is committed to the data source until a value changes.
BVMacTableViewCell* BVMacTableView::insertPlaceholderCellAtIndexPath(const BVIndexPath& path)
{
    BVMacTableViewDataSource* source = dataSource();
    if (!source
        || !(source->implementedDataSourceOperations()
             & BVMacTableViewDataSource::PlaceholderCellForRow)
        || path.section() < 0 || path.section() >= numberOfSections())
        return nullptr;
    BVMacTableViewCell* cell = source->placeholderCellForRowAtIndexPath(this, path);
    // The section is checked again because the data source has run in between and may have changed
    // the sections; a stale number would index past the end of sections_.
    if (!cell || path.section() >= numberOfSections())
        return nullptr;
    Section& section = sections_[size_t(path.section())];
    // A row past the end is pulled back to an append: row 9 in a section of four rows becomes row
    // 4.
    const int64_t row = std::clamp<int64_t>(path.row(), 0, int64_t(section.cells.size()));
    const BVIndexPath at(path.section(), row);
    cell->setPlaceholderCell(true);
    cell->setDelegate(this);
    cell->setIndexPath(at);
    const double height =
        cell->sizeForCellWidth(cellWidthForTotalWidth(bounds().width()), rowHeight_, false)
            .height();
    // cells, heights and flags are parallel arrays: each must gain the entry at the same index,
    // and the positions are then rebuilt from the heights. The height was measured just above,
    // hence the Measured flag.
    section.cells.insert(section.cells.begin() + row, cell);
    section.heights.insert(section.heights.begin() + row, float(height));
    section.flags.insert(section.flags.begin() + row, Measured);
    section.positions.reset(section.heights);
    // Selection paths at or below the new row move down by one, so they go on naming the same
    // rows. With row 2 selected, an insertion at row 2 makes it row 3.
    remapSelection([&at](const BVIndexPath& p) -> std::optional<BVIndexPath> {
        if (p.section() == at.section() && p.row() >= at.row())
            return BVIndexPath(p.section(), p.row() + 1);
        return p;
    });
    renumberSection(at.section());
    showSelectionOnBuiltCells();
    addSubview(cell);
    cell->setHidden(false);
    placeholderCell_ = cell;
    setNeedsApplyLayout();
    return cell;
}

// Commits an edited value as an edit or, for a placeholder, as an insertion. A placeholder the
// data source refuses to insert stays a placeholder.
void BVMacTableView::didChangeValueForView(BVMacTableViewCell* cell, QObject*)
{
    BVMacTableViewDataSource* source = dataSource();
    if (!cell || !source)
        return;
    const uint32_t operations = source->implementedDataSourceOperations();
    if (!(operations & BVMacTableViewDataSource::CommitEditingStyle))
        return;
    int32_t style = BVMacTableViewDataSource::EditingStyleEdit;
    if (cell->isPlaceholderCell()) {
        if (!(operations & BVMacTableViewDataSource::CanInlineInsertRow)
            || !source->canInlineInsertRowAtIndexPath(this, cell->indexPath()))
            return;
        // The cell stops being a placeholder before the commit. A cancellation that still arrived
        // would find the flag and placeholderCell_ cleared and leave the new row alone.
        cell->setPlaceholderCell(false);
        if (pendingCancellation_ == cell)
            placeholderCancellation_.stop();
        placeholderCell_ = nullptr;
        style = BVMacTableViewDataSource::EditingStyleInsert;
    }
    if ((operations & BVMacTableViewDataSource::CanInlineEditRow)
        && source->canInlineEditRowAtIndexPath(this, cell->indexPath()))
        source->commitEditingStyle(this, style, cell->indexPath());
}

// A cell other than the current placeholder takes over that role first, because the cancellation
// later acts only on the cell in placeholderCell_.
void BVMacTableView::cellSchedulesCancelEditingPlaceholder(BVMacTableViewCell* cell)
{
    if (!cell)
        return;
    if (cell != placeholderCell_) {
        placeholderCancellation_.stop();
        placeholderCell_ = cell;
    }
    pendingCancellation_ = cell;
    placeholderCancellation_.start();
}

void BVMacTableView::cancelEditingPlaceholderCell(BVMacTableViewCell* cell)
{
    // A cell deleted meanwhile, or one a reload has handed to another row, is no placeholder
    // any more: deleting "its" row would delete a real one.
    if (!cell || cell != placeholderCell_ || !cell->isPlaceholderCell()
        || cellForRowAtIndexPath(cell->indexPath()) != cell)
        return;
    // Cleared before the deletion, so a second cancellation of the same cell returns at the check
    // above.
    placeholderCell_ = nullptr;
    performDeleteRowsAtIndexPaths({cell->indexPath()});
}

void BVMacTableView::cellRequestsNextKeyViewByInsert(BVMacTableViewCell* cell)
{
    requestKeyViewByInsert(cell, !reverseInsertionDirection_);
}

void BVMacTableView::cellRequestsPreviousKeyViewByInsert(BVMacTableViewCell* cell)
{
    requestKeyViewByInsert(cell, reverseInsertionDirection_);
}

// Row 3 asks for a new row at 4 when inserting after, and at 3 when inserting before, which pushes
// the asking row down to 4. A neighbour that is already a placeholder is reused, so repeated
// requests do not pile up empty rows.
void BVMacTableView::requestKeyViewByInsert(BVMacTableViewCell* cell, bool after)
{
    if (!cell)
        return;
    const BVIndexPath path = cell->indexPath();
    const BVIndexPath target(path.section(), after ? path.row() + 1 : path.row());
    BVMacTableViewCell* next = after ? nextCellForIndexPath(path, true, true)
                                     : previousCellForIndexPath(path, true, true);
    if (!next || !next->isPlaceholderCell())
        next = insertPlaceholderCellAtIndexPath(target);
    if (!next) {
        platform::log(QStringLiteral("ASSERT: New insert cell could not be inserted/appended"));
        return;
    }
    focusFirstKeyViewOfCell(next);
}

// Unlike the insert requests, this moves to whatever cell comes next and adds a placeholder only
// when there is none.
void BVMacTableView::cellRequestsNextKeyView(BVMacTableViewCell* cell)
{
    if (!cell)
        return;
    const BVIndexPath path = cell->indexPath();
    BVMacTableViewCell* next = reverseInsertionDirection_
                                   ? previousCellForIndexPath(path, true, true)
                                   : nextCellForIndexPath(path, true, true);
    if (!next) {
        // An open placeholder at the end does not lead to another one: the focus stays where it
        // is.
        if (cell->isPlaceholderCell())
            return;
        next = insertPlaceholderCellAtIndexPath(
            BVIndexPath(path.section(), reverseInsertionDirection_ ? path.row() : path.row() + 1));
        if (!next)
            return;
    }
    if (!next->firstKeyView())
        return;
    scrollRowToVisible(next->indexPath());
    next->handFirstResponderToFirstKeyView();
}

// Going back adds no row. The previous cell is entered at its last key view, so the fields are
// walked in reverse order.
void BVMacTableView::cellRequestsPreviousKeyView(BVMacTableViewCell* cell)
{
    if (!cell)
        return;
    BVMacTableViewCell* previous = previousCellForIndexPath(cell->indexPath(), true, true);
    if (previous && previous->lastKeyView())
        previous->handFirstResponderToLastKeyView();
}
