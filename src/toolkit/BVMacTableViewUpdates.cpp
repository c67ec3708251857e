// Row and section updates, deletion and keyboard row moves of the table view. Rows without a
// cell only have a height and a place to move; the selection, kept by index path, follows the
// rows it names, so that the highlighted row is always the row that commands act on.
#include "toolkit/BVMacTableView.h"

#include "core/Log.h"
#include "platform/Window.h"

#include <algorithm>

namespace {

// Each pair of marks is filled twice: section 2, row 5 reads "<BVIndexPath 2-5> 2-5".
QString describe(const BVIndexPath& path)
{
    return QStringLiteral("<BVIndexPath %1-%2> %1-%2").arg(path.section()).arg(path.row());
}

} // namespace

// Writes each cell's place in the section back into the cell. It must run after rows shift, since
// cells report back with their own indexPath(). Rows without a cell are skipped; the section
// number has to be valid.
void BVMacTableView::renumberSection(int64_t s)
{
    Section& section = sections_[size_t(s)];
    for (size_t r = 0; r < section.cells.size(); ++r)
        if (BVMacTableViewCell* cell = section.cells[r])
            cell->setIndexPath(BVIndexPath(s, int64_t(r)));
}

// The map is given a path from before a change and returns the one after it, or nothing when the
// row is gone, which clears that entry. It covers the focus row and both ends of the range. It
// must run once for each single change, as each map describes only one shift.
void BVMacTableView::remapSelection(
    const std::function<std::optional<BVIndexPath>(const BVIndexPath&)>& map)
{
    // Rows moved or went: the selected rows' paths are made again when next asked for.
    selectedPaths_.reset();
    auto follow = [&map](std::optional<BVIndexPath>& path) {
        if (path)
            path = map(*path);
    };
    follow(selectedIndexPath_);
    follow(rangeStart_);
    follow(rangeEnd_);
}

void BVMacTableView::showSelectionOnBuiltCells()
{
    for (BVMacTableViewCell* cell : visibleCells())
        applySelectionState(cell);
}

// The delegate is cleared first so that the leaving cell reports nothing more to this table.
// Deletion is deferred because the cell may itself be the caller, as when its delete request leads
// here.
void BVMacTableView::discardCell(BVMacTableViewCell* cell)
{
    if (!cell)
        return;
    cell->setDelegate(nullptr);
    cell->removeFromSuperview();
    cell->deleteLater();
}

// Erasing moves the later sections down by one. Their cells and the selection still carry the old
// section numbers afterwards, so the caller has to put both right.
void BVMacTableView::discardSection(int64_t index)
{
    Section& section = sections_[size_t(index)];
    for (BVMacTableViewCell* cell : section.cells)
        discardCell(cell);
    if (section.header) {
        section.header->removeFromSuperview();
        section.header->deleteLater();
    }
    sections_.erase(sections_.begin() + index);
}

// Paths are taken in ascending order and therefore name final places: inserting 1 and 2 into A B C
// gives A, new, new, B, C. Unknown sections are skipped, and rows past the end are appended.
void BVMacTableView::insertRowsAtIndexPaths(const QList<BVIndexPath>& paths, int32_t)
{
    QList<BVIndexPath> sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    QList<BVIndexPath> inserted;
    for (const BVIndexPath& path : std::as_const(sorted)) {
        if (path.section() < 0 || path.section() >= numberOfSections())
            continue;
        Section& section = sections_[size_t(path.section())];
        const int64_t row = std::clamp<int64_t>(path.row(), 0, int64_t(section.cells.size()));
        section.cells.insert(section.cells.begin() + row, nullptr);
        // The row gets a zero height first so that it already has its slot in all three arrays
        // when estimatedHeight is asked about it. Flags of 0 leave it unmeasured.
        section.heights.insert(section.heights.begin() + row, 0.0f);
        section.flags.insert(section.flags.begin() + row, 0);
        section.heights[size_t(row)] = float(estimatedHeight(BVIndexPath(path.section(), row)));
        section.positions.reset(section.heights);
        const BVIndexPath at(path.section(), row);
        remapSelection([&at](const BVIndexPath& p) -> std::optional<BVIndexPath> {
            if (p.section() == at.section() && p.row() >= at.row())
                return BVIndexPath(p.section(), p.row() + 1);
            return p;
        });
        inserted.append(at);
    }
    // During the loop the cells still carry their old paths. They are numbered once here, before
    // the selection is shown and the new rows are reloaded.
    for (int64_t s = 0; s < numberOfSections(); ++s)
        renumberSection(s);
    showSelectionOnBuiltCells();
    reloadRowsAtIndexPaths(inserted, 5, true);
    setNeedsApplyLayout();
}

// Removes the rows from the table without reporting to the data source. If the focus row is among
// them, the row that slides into its place is selected.
void BVMacTableView::deleteRowsAtIndexPaths(const QList<BVIndexPath>& paths, int32_t)
{
    const std::optional<BVIndexPath> focus = selectedIndexPath_;
    // The successor takes the keyboard only if this table had it: a row that leaves while the
    // person works elsewhere (a task completed, then Tab to the sidebar) must not pull it back.
    platform::Window* w = window();
    platform::View* responder = w ? w->firstResponder() : nullptr;
    const bool hadKeyboard = responder && (responder == this || responder->isDescendantOf(this));
    QList<BVIndexPath> sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    // A path given twice would otherwise delete two rows: the second pass would hit the row that
    // had just moved up into the gap.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    bool focusDeleted = false;
    // The row that takes the focus row's place, should it go: its row less the rows deleted
    // above it in its section.
    std::optional<BVIndexPath> successor = focus;
    // Going from last to first keeps the paths still to come valid, since a deletion shifts only
    // the rows below it.
    for (auto it = sorted.crbegin(); it != sorted.crend(); ++it) {
        const BVIndexPath path = *it;
        if (!validPath(path))
            continue;
        if (focus && *focus == path)
            focusDeleted = true;
        // The comparison uses the original focus row, not the successor being counted down. With
        // focus on 5 and rows 2, 4 and 5 deleted, 4 and 2 each take one off and the successor is
        // row 3, where the former row 6 now stands. Against the shrinking value, rows just above
        // the focus could be missed.
        if (successor && successor->section() == path.section() && path.row() < focus->row())
            successor->setRow(successor->row() - 1);
        // The row leaves the selection with its cell.
        discardCell(takeRow(path).cell);
    }
    // The remaining rows are renumbered and laid out before a successor is chosen, so that its
    // cell is looked up under its new path.
    compressIndexPathsAndLayout();
    if (!focusDeleted || !successor)
        return;
    // The row that took the deleted focus row's place, else the first row of a later section.
    for (int64_t s = successor->section(); s < numberOfSections(); ++s) {
        // Only the focus row's own section starts at the successor's row; later ones start at 0.
        // If the last row of section 0 went, row 0 of the next section that has rows is taken.
        // With no such row nothing is selected.
        const int64_t row = s == successor->section() ? successor->row() : 0;
        if (row < numberOfRowsInSection(s)) {
            if (BVMacTableViewCell* cell = builtCellForRowAtIndexPath(BVIndexPath(s, row))) {
                selectCell(cell, true);
                if (hadKeyboard && window())
                    window()->makeFirstResponder(cell);
            }
            return;
        }
    }
}

// The target row counts with the moved row already taken out: moving row 0 to 2 in A B C D gives B
// C A D. A target row past the end is clamped by putRow, but the target section must exist.
void BVMacTableView::moveRowAtIndexPath(const BVIndexPath& from, const BVIndexPath& to)
{
    platform::log(QStringLiteral("[BVMacTableView moveRowAtIndexPath:%1 to %2")
                      .arg(describe(from), describe(to)));
    if (from == to || !validPath(from) || to.section() < 0 || to.section() >= numberOfSections())
        return;
    Section& source = sections_[size_t(from.section())];
    const size_t row = size_t(from.row());
    BVMacTableViewCell* cell = source.cells[row];
    if (cell)
        platform::log(QStringLiteral("   move source cell indexpath %1")
                          .arg(describe(cell->indexPath())));
    putRow(to, takeRow(from));
    setNeedsApplyLayout();
}

// Takes the row out of its section and hands back everything needed to put it elsewhere. The path
// must be valid. The cell is neither deleted nor removed from its superview: the caller passes it
// to discardCell or to putRow, or it would stay behind without a row.
BVMacTableView::TakenRow BVMacTableView::takeRow(const BVIndexPath& path)
{
    Section& section = sections_[size_t(path.section())];
    const size_t row = size_t(path.row());
    TakenRow taken;
    taken.cell = section.cells[row];
    taken.height = section.heights[row];
    taken.flags = section.flags[row];
    // These three are noted before remapSelection runs, because that clears whichever paths name
    // the taken row.
    taken.focus = selectedIndexPath_ && *selectedIndexPath_ == path;
    taken.rangeStart = rangeStart_ && *rangeStart_ == path;
    taken.rangeEnd = rangeEnd_ && *rangeEnd_ == path;
    section.cells.erase(section.cells.begin() + int64_t(row));
    section.heights.erase(section.heights.begin() + int64_t(row));
    section.flags.erase(section.flags.begin() + int64_t(row));
    section.positions.reset(section.heights);
    // Rows above the taken one keep their paths and rows below move up by one: after row 2 is
    // taken, 1 stays 1 and 4 becomes 3.
    remapSelection([&path](const BVIndexPath& p) -> std::optional<BVIndexPath> {
        if (p.section() != path.section() || p.row() < path.row())
            return p;
        if (p.row() == path.row())
            return std::nullopt;
        return BVIndexPath(p.section(), p.row() - 1);
    });
    renumberSection(path.section());
    return taken;
}

// The counterpart of takeRow. It returns the place really used, which differs from the path given
// when the row had to be clamped to the end of the section.
BVIndexPath BVMacTableView::putRow(const BVIndexPath& path, const TakenRow& taken)
{
    Section& section = sections_[size_t(path.section())];
    const int64_t at = std::clamp<int64_t>(path.row(), 0, int64_t(section.cells.size()));
    section.cells.insert(section.cells.begin() + at, taken.cell);
    section.heights.insert(section.heights.begin() + at, taken.height);
    section.flags.insert(section.flags.begin() + at, taken.flags);
    section.positions.reset(section.heights);
    const BVIndexPath put(path.section(), at);
    remapSelection([&put](const BVIndexPath& p) -> std::optional<BVIndexPath> {
        if (p.section() == put.section() && p.row() >= put.row())
            return BVIndexPath(p.section(), p.row() + 1);
        return p;
    });
    // The noted selection is restored only after the shift above. Set earlier, it would be moved
    // one row too far by the row's own insertion.
    if (taken.focus)
        selectedIndexPath_ = put;
    if (taken.rangeStart)
        rangeStart_ = put;
    if (taken.rangeEnd)
        rangeEnd_ = put;
    renumberSection(path.section());
    showSelectionOnBuiltCells();
    return put;
}

// Indexes are taken in ascending order and checked against the count as it grows. An index equal
// to the count appends: with two sections, 2 and 3 are both accepted, 3 only because 2 has gone in
// before it.
void BVMacTableView::insertSections(const QList<int64_t>& indexes, int32_t)
{
    QList<int64_t> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    for (int64_t index : std::as_const(sorted)) {
        if (index < 0 || index > numberOfSections())
            continue;
        loadSection(index);
        // Paths in sections at or after the new one move on by one section and keep their row.
        remapSelection([index](const BVIndexPath& p) -> std::optional<BVIndexPath> {
            return p.section() >= index ? BVIndexPath(p.section() + 1, p.row()) : p;
        });
        for (int64_t s = index + 1; s < numberOfSections(); ++s)
            renumberSection(s);
    }
    showSelectionOnBuiltCells();
    setNeedsApplyLayout();
}

// Works from the last index to the first, so the indexes still to come stay right. Duplicates are
// dropped, because deleting section 1 twice would also take the section that moved into its place.
void BVMacTableView::deleteSections(const QList<int64_t>& indexes, int32_t)
{
    QList<int64_t> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (auto it = sorted.crbegin(); it != sorted.crend(); ++it) {
        const int64_t index = *it;
        if (index < 0 || index >= numberOfSections())
            continue;
        discardSection(index);
        // A focus or range end inside the deleted section is cleared. No successor is selected
        // here, unlike when single rows are deleted.
        remapSelection([index](const BVIndexPath& p) -> std::optional<BVIndexPath> {
            if (p.section() == index)
                return std::nullopt;
            return p.section() > index ? BVIndexPath(p.section() - 1, p.row()) : p;
        });
    }
    compressIndexPathsAndLayout();
}

// Each section is discarded and loaded again at the same index, so the other sections keep their
// numbers and the order of work does not matter. Duplicates are dropped to avoid loading a section
// twice.
void BVMacTableView::reloadSections(const QList<int64_t>& indexes, int32_t)
{
    QList<int64_t> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int64_t index : std::as_const(sorted)) {
        if (index < 0 || index >= numberOfSections())
            continue;
        // The section's rows are made anew: its selected rows that still exist stay selected.
        const std::vector<int64_t> selectedRows = selectedRowsOf(sections_[size_t(index)]);
        // The selected rows had to be copied out before this, since their flags go with the old
        // section.
        discardSection(index);
        loadSection(index);
        const int64_t rows = numberOfRowsInSection(index);
        for (int64_t row : selectedRows)
            setRowSelected(BVIndexPath(index, row), true);
        // Focus and range ends are kept by row number, not by content. When a section shrinks from
        // ten rows to four, a focus on row 3 stays and one on row 6 is cleared.
        remapSelection([index, rows](const BVIndexPath& p) -> std::optional<BVIndexPath> {
            if (p.section() == index && p.row() >= rows)
                return std::nullopt;
            return p;
        });
    }
    showSelectionOnBuiltCells();
    setNeedsApplyLayout();
}

// The target is the section's index after the move and must be an existing one. Moving 1 to 3 in A
// B C D gives A C D B.
void BVMacTableView::moveSection(int64_t from, int64_t to)
{
    if (from == to || from < 0 || from >= numberOfSections() || to < 0
        || to >= numberOfSections())
        return;
    Section moving = std::move(sections_[size_t(from)]);
    sections_.erase(sections_.begin() + from);
    sections_.insert(sections_.begin() + to, std::move(moving));
    // Sections between the two places close the gap by one step towards it. For a move from 1 to
    // 3, section 1 becomes 3, 2 becomes 1 and 3 becomes 2; section 0 keeps its number.
    remapSelection([from, to](const BVIndexPath& p) -> std::optional<BVIndexPath> {
        int64_t s = p.section();
        if (s == from)
            s = to;
        else if (from < to && s > from && s <= to)
            --s;
        else if (to < from && s >= to && s < from)
            ++s;
        return BVIndexPath(s, p.row());
    });
    compressIndexPathsAndLayout();
}

// Brings the table back in step after rows or sections were taken out or moved: cells are numbered
// first, then marked as selected by their new paths, then placed.
void BVMacTableView::compressIndexPathsAndLayout()
{
    for (int64_t s = 0; s < numberOfSections(); ++s)
        renumberSection(s);
    showSelectionOnBuiltCells();
    // With a negative cell width no rows are placed; only a redraw is asked for.
    if (cellWidth_ < 0) {
        setNeedsDisplay();
        return;
    }
    // The order counts: the section origins give the total height, the frame is sized to it plus
    // the bottom margin, and only then are the rows tiled.
    const QPointF end = layOutSectionOrigins();
    adjustFrameSizeToTotalWidth(frame().width(), end.y() + bottom_, enclosingScrollView());
    tileRows();
    setNeedsDisplay();
}

// Deleting.

void BVMacTableView::cellDidDeleteRow(BVMacTableViewCell*)
{
    // The reporting cell is not consulted: the whole selection is deleted, whichever cell sent the
    // request.
    performDeleteSelectedRows();
}

void BVMacTableView::performDeleteSelectedRows()
{
    performDeleteRowsAtIndexPaths(allIndexPathsForSelectedRows().values());
}

// Reports the deletions one row at a time. The paths must come last first, as each commit may
// already remove its row and shift those below it.
void BVMacTableViewDataSource::commitDeletingRowsAtIndexPaths(
    BVMacTableView* table, const QList<BVIndexPath>& lastFirst)
{
    QPointer<BVMacTableView> alive(table);
    for (const BVIndexPath& path : lastFirst) {
        // A commit runs code that may destroy the table or give it another data source. Both are
        // checked before each report, and the remaining paths are then dropped.
        if (!alive || alive->dataSource() != this)
            return;
        commitEditingStyle(table, BVMacTableViewDataSource::EditingStyleDelete, path);
    }
}

// Removes no row itself: it only passes the deletion to the data source, and does nothing at all
// if that does not take commits.
void BVMacTableView::performDeleteRowsAtIndexPaths(const QList<BVIndexPath>& paths)
{
    BVMacTableViewDataSource* source = dataSource();
    if (!source
        || !(source->implementedDataSourceOperations()
             & BVMacTableViewDataSource::CommitEditingStyle))
        return;
    QList<BVIndexPath> lastFirst = paths;
    // From the last to the first, so that no report shifts a row still to be reported.
    std::sort(lastFirst.begin(), lastFirst.end());
    std::reverse(lastFirst.begin(), lastFirst.end());
    // Guards the lines after the commit, during which the table may be destroyed; window() must
    // not be called on it then.
    QPointer<BVMacTableView> self(this);
    source->commitDeletingRowsAtIndexPaths(this, lastFirst);
    if (self)
        if (platform::Window* w = window())
            w->makeFirstResponder(this);
}

// Keyboard row moves.

void BVMacTableView::cellDidMoveSelectedRowsDown(BVMacTableViewCell*)
{
    moveSelectedRows(true);
}

void BVMacTableView::cellDidMoveSelectedRowsUp(BVMacTableViewCell*)
{
    moveSelectedRows(false);
}

// Moves the selected rows one place in two passes. The first asks about every row and returns at
// the first refusal, the second moves them, so a refusal leaves all rows where they were.
void BVMacTableView::moveSelectedRows(bool down)
{
    BVMacTableViewDataSource* source = dataSource();
    auto* delegateAsSource = dynamic_cast<BVMacTableViewDataSource*>(delegate());
    if (!supportsRowMovementViaCursorKeys_ || !source || !delegateAsSource
        || !(delegateAsSource->implementedDataSourceOperations()
             & BVMacTableViewDataSource::BeginMovingRows)
        || !(source->implementedDataSourceOperations() & BVMacTableViewDataSource::MoveRow)
        || !(source->implementedDataSourceOperations()
             & BVMacTableViewDataSource::CommitMovingRows)
        || !delegateImplements(BVMacTableViewDelegate::TargetIndexPathForMove))
        return;
    // Progress lines are logged for moves down only.
    auto note = [down](const char* line) {
        if (down)
            platform::log(QString::fromLatin1(line));
    };
    platform::log(down ? QStringLiteral("[BVMacTableView cellDidMoveSelectedRowsDown:]")
                       : QStringLiteral("[BVMacTableView cellDidMoveSelectedRowsUp:]"));
    source->beginMovingRowsInTableView(this);
    note("   after begin");

    // The selection is read after beginMovingRowsInTableView, so a change made there is taken into
    // account.
    QList<BVIndexPath> paths = allIndexPathsForSelectedRows().values();
    std::sort(paths.begin(), paths.end());
    // The row furthest ahead has to move first. With rows 2 and 3 moving down, 3 changes places
    // with 4 and then 2 with 3. The other way round, row 2 would swap with its selected neighbour
    // instead of passing it.
    if (down)
        std::reverse(paths.begin(), paths.end());
    // Finds the neighbouring place, skipping empty sections: with three rows in section 0 and none
    // in section 1, going down from 0-2 leads to 2-0. It returns nothing at either end of the
    // table, and it reads the row counts afresh on each call.
    auto targetOf = [this, down](const BVIndexPath& p) -> std::optional<BVIndexPath> {
        if (down) {
            if (p.row() + 1 < numberOfRowsInSection(p.section()))
                return BVIndexPath(p.section(), p.row() + 1);
            for (int64_t s = p.section() + 1; s < numberOfSections(); ++s)
                if (numberOfRowsInSection(s) > 0)
                    return BVIndexPath(s, 0);
            return std::nullopt;
        }
        if (p.row() > 0)
            return BVIndexPath(p.section(), p.row() - 1);
        for (int64_t s = p.section() - 1; s >= 0; --s)
            if (numberOfRowsInSection(s) > 0)
                return BVIndexPath(s, numberOfRowsInSection(s) - 1);
        return std::nullopt;
    };
    const uint32_t operations = source->implementedDataSourceOperations();
    for (const BVIndexPath& path : std::as_const(paths)) {
        const auto target = targetOf(path);
        if (!target)
            return;
        // A placeholder in the last section blocks the move, so no row is pushed below it.
        if (down && target->section() == numberOfSections() - 1) {
            BVMacTableViewCell* there = cellForRowAtIndexPath(*target);
            if (there && there->isPlaceholderCell())
                return;
        }
        if ((operations & BVMacTableViewDataSource::CanEditRow)
            && !source->canEditRowAtIndexPath(this, path))
            return;
        if ((operations & BVMacTableViewDataSource::CanMoveRow)
            && !source->canMoveRowAtIndexPath(this, path))
            return;
        // The delegate has to confirm exactly the proposed target. Any other answer, even a
        // different valid row, ends the whole move.
        const auto answer = delegate()->targetIndexPathForMoveFromRowAtIndexPath(this, path,
                                                                                  *target);
        if (!answer || !(*answer == *target))
            return;
    }
    note("   after check-move");

    std::optional<BVIndexPath> focus;
    for (const BVIndexPath& path : std::as_const(paths)) {
        // The target is worked out again because rows moved earlier in this loop may have changed
        // the row counts.
        const BVIndexPath target = *targetOf(path);
        if (target.section() == path.section()) {
            Section& section = sections_[size_t(path.section())];
            const size_t a = size_t(path.row());
            const size_t b = size_t(target.row());
            // Neighbouring rows simply change places, in all three arrays alike. The positions are
            // rebuilt because the two heights may differ.
            std::swap(section.cells[a], section.cells[b]);
            std::swap(section.heights[a], section.heights[b]);
            std::swap(section.flags[a], section.flags[b]);
            section.positions.reset(section.heights);
            renumberSection(path.section());
        } else {
            // Across a section boundary the row joins the start (Down) or the end (Up) of the
            // target section.
            Section& from = sections_[size_t(path.section())];
            Section& to = sections_[size_t(target.section())];
            const size_t a = size_t(path.row());
            const int64_t at = down ? 0 : int64_t(to.cells.size());
            // The entries are copied into the target section before they are erased from the old
            // one. The two sections are different here, so the insertion does not shift index a.
            to.cells.insert(to.cells.begin() + at, from.cells[a]);
            to.heights.insert(to.heights.begin() + at, from.heights[a]);
            to.flags.insert(to.flags.begin() + at, from.flags[a]);
            from.cells.erase(from.cells.begin() + int64_t(a));
            from.heights.erase(from.heights.begin() + int64_t(a));
            from.flags.erase(from.flags.begin() + int64_t(a));
            from.positions.reset(from.heights);
            to.positions.reset(to.heights);
            renumberSection(path.section());
            renumberSection(target.section());
        }
        // Each move is reported right after the table has made it, so the data source can follow
        // step by step in the same order.
        source->moveRowAtIndexPath(this, path, target);
        // The new focus is kept aside while selectedIndexPath_ holds its old value, so the
        // comparison is between paths from before the moves.
        if (selectedIndexPath_ && *selectedIndexPath_ == path)
            focus = target;
    }
    // The selected rows' flags went with them: only their paths are made again.
    selectedPaths_.reset();
    selectedIndexPath_ = focus;
    showSelectionOnBuiltCells();
    note("   after do-move");
    // The data source gets its closing call once rows, cells and selection all show the new order.
    source->commitMovingRowsInTableView(this);
    note("   after commitMoving");
    setNeedsApplyLayout();
}
