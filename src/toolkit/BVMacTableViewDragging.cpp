// Drag and drop of the table view: the cells' drags of the table's rows, the drop position and
// its indicator, and the drops of the table's own rows (moved), of another table's rows, and of
// URLs and texts from anywhere (both handed to the delegate).
#include "toolkit/BVMacTableView.h"

#include "core/Log.h"
#include "platform/DragPasteboard.h"
#include "platform/Image.h"
#include "toolkit/BVMacScale9ImageView.h"

#include <QMimeData>

#include <algorithm>
#include <cmath>

namespace {

// What the table answers for every drag over it.
constexpr uint32_t kTableDragOperation = platform::DragOperationGeneric;

// Every path of `rows` below `done` that lies at or after `target` in its section moves one
// row down: the row just put at `target` now stands before it.
void shiftRemainingRows(QList<BVIndexPath>& rows, qsizetype done, const BVIndexPath& target)
{
    // Paths from `done` on have already been handled and keep their numbers. With rows 3 and 5
    // dragged to row 1, row 5 goes first and lands at 1, so the path still waiting changes from 3
    // to 4.
    for (qsizetype i = 0; i < done; ++i)
        if (rows[i].section() == target.section() && rows[i].row() >= target.row())
            rows[i].setRow(rows[i].row() + 1);
}

// Builds new paths from section and row, because the move loops renumber them while they work and
// the caller's list must keep its numbers. Those loops walk the result backwards and so depend on
// the ascending order.
QList<BVIndexPath> sortedCopies(const QList<BVIndexPath>& rows)
{
    QList<BVIndexPath> copies;
    for (const BVIndexPath& row : rows)
        copies.append(BVIndexPath(row.section(), row.row()));
    std::sort(copies.begin(), copies.end());
    return copies;
}

} // namespace

// The cast relies on draggingEntered storing a BVMacScale9ImageView in dragIndicator_; a view of
// another type put there would make it undefined. Null when no indicator exists.
BVMacScale9ImageView* BVMacTableView::dragIndicatorImageView() const
{
    return static_cast<BVMacScale9ImageView*>(dragIndicator_.data());
}

// May be called with no indicator present, as draggingEntered, draggingExited, the drop and the
// end of a drag each call it. deleteLater leaves the deletion to the event loop, and clearing the
// pointer makes a second call do nothing.
void BVMacTableView::removeDragIndicator()
{
    if (platform::View* indicator = dragIndicator_) {
        indicator->removeFromSuperview();
        indicator->deleteLater();
    }
    dragIndicator_ = nullptr;
}

// The cells' drags.

void BVMacTableView::cellDidInitiateDragging(BVMacTableViewCell* cell)
{
    platform::log(QStringLiteral("cellDidInitiateDragging"));
    // A non-null value marks the running drag as one of this table's own rows. draggingUpdated and
    // dropSourceOf both decide by it, so it has to stay set until the drop has been performed.
    activeDragSourceCell_ = cell;
}

// The asking cell is ignored; the path alone picks the cell, and one that is not built is not
// created for the drag.
BVMacTableViewCell* BVMacTableView::dragableCellForRowAtIndexPath(BVMacTableViewCell*,
                                                                  const BVIndexPath& path)
{
    return builtCellForRowAtIndexPath(path);
}

QString BVMacTableView::dragableTextForRowAtIndexPath(BVMacTableViewCell*,
                                                      const BVIndexPath& path)
{
    if (delegateImplements(BVMacTableViewDelegate::DragableText))
        return delegate()->dragableTextForRowAtIndexPath(this, path);
    return QString();
}

void BVMacTableView::cellDidEndDragging(BVMacTableViewCell*)
{
    platform::log(QStringLiteral("cellDidEndDragging"));
    activeDragSourceCell_ = nullptr;
    removeDragIndicator();
}

// Drop positions.

BVIndexPath BVMacTableView::indexPathForMoveViaDragAtPoint(const QPointF& point,
                                                           QPointF* indicatorOffset) const
{
    // Tries four cases in order: above the content gives the very first position, on a row gives
    // the place before that row, on a header gives the section's first row, and elsewhere gives
    // the end of the section found by height. The offset tells where the indicator line belongs
    // for that answer.
    QPointF offset;
    BVIndexPath answer(0, 0);
    if (point.y() < top_) {
        offset = QPointF(left_, top_);
    } else if (auto row = indexPathForRowAtPoint(point)) {
        answer = *row;
        const QRectF frame = rectForRowAtIndexPath(*row);
        // One unit above the row, in the gap that sectionForDragAtPoint counts between rows: a row
        // starting at 51 puts the line at 50.
        offset = QPointF(frame.x(), frame.y() - 1);
    } else {
        bool onHeader = false;
        for (int64_t s = 0; s < numberOfSections() && !onHeader; ++s) {
            BVMacSectionHeaderView* header = headerViewForSection(s);
            if (header && header->frame().contains(point)) {
                answer = BVIndexPath(s, 0);
                offset = QPointF(header->frame().x(), header->frame().bottom());
                onHeader = true;
            }
        }
        if (!onHeader)
            answer = tailAppendIndexPathForMoveViaDragInSection(sectionForDragAtPoint(point),
                                                                &offset);
    }
    if (indicatorOffset)
        *indicatorOffset = offset;
    return answer;
}

// Adds up heights from the top and answers the first section whose header or row ends below the
// point. With a header ending at 20 and rows 30 high, the running bottoms are 20, 51 and 82, so a
// point at 60 is matched by the second row.
int64_t BVMacTableView::sectionForDragAtPoint(const QPointF& point) const
{
    double y = top_;
    for (int64_t s = 0; s < numberOfSections(); ++s) {
        if (BVMacSectionHeaderView* header = headerViewForSection(s)) {
            // The header's real frame replaces the running sum; a section without a header carries
            // on from where the previous one ended.
            y = header->frame().bottom();
            if (y > point.y())
                return s;
        }
        const int64_t rows = numberOfRowsInSection(s);
        for (int64_t r = 0; r < rows; ++r) {
            y += cachedCellHeightForRowWithIndexPath(BVIndexPath(s, r)) + 1;
            if (y > point.y())
                return s;
        }
    }
    // Below the last row the last section is meant. With no sections this is -1, which
    // tailAppendIndexPathForMoveViaDragInSection turns into the path (0, 0).
    return numberOfSections() - 1;
}

BVIndexPath BVMacTableView::tailAppendIndexPathForMoveViaDragInSection(
    int64_t section, QPointF* indicatorOffset) const
{
    QPointF offset(left_, top_);
    BVIndexPath answer(0, 0);
    if (section >= 0 && section < numberOfSections()) {
        const int64_t rows = numberOfRowsInSection(section);
        // One past the last existing row: a section of 4 rows gives row 4. This is a place to
        // insert at, not a row that can be looked up.
        answer = BVIndexPath(section, rows);
        // The line goes under the last row, else under the header of an empty section, else to the
        // table's origin when the section has neither.
        if (rows > 0) {
            const QRectF last = rectForRowAtIndexPath(BVIndexPath(section, rows - 1));
            offset = QPointF(last.x(), last.bottom());
        } else if (BVMacSectionHeaderView* header = headerViewForSection(section)) {
            offset = QPointF(header->frame().x(), header->frame().bottom());
        } else {
            offset = defaultIndicatorOffsetForDragInSection(section);
        }
    }
    if (indicatorOffset)
        *indicatorOffset = offset;
    return answer;
}

QPointF BVMacTableView::defaultIndicatorOffsetForDragInSection(int64_t) const
{
    return QPointF(left_, top_);
}

// The drag over the table.

uint32_t BVMacTableView::draggingEntered(const platform::DraggingInfo&)
{
    // Clears an indicator left from an earlier entry, so that two never stand in the table. The
    // new one stays hidden until draggingUpdated has given it an image and a frame.
    removeDragIndicator();
    auto* indicator = new BVMacScale9ImageView(QRectF());
    indicator->setHidden(true);
    addSubview(indicator);
    dragIndicator_ = indicator;
    return kTableDragOperation;
}

// Answers none both when the delegate refuses and when it lacks the operation, so callers treat
// the two alike.
std::optional<BVIndexPath> BVMacTableView::dragTargetFor(const BVIndexPath& from,
                                                         const BVIndexPath& to)
{
    if (!delegateImplements(BVMacTableViewDelegate::TargetIndexPathForMove))
        return std::nullopt;
    return delegate()->targetIndexPathForMoveFromRowAtIndexPath(this, from, to);
}

uint32_t BVMacTableView::draggingUpdated(const platform::DraggingInfo& info)
{
    BVMacScale9ImageView* indicator = dragIndicatorImageView();
    if (!indicator)
        return kTableDragOperation;
    const QPointF point = convertPointFromView(info.draggingLocation(), nullptr);
    // A drag of this table's own rows shows a line between rows; one from elsewhere frames the row
    // under the point. The returned operation is the same in each case, so a refusal shows only as
    // a hidden indicator here and takes effect in prepareForDragOperation.
    if (BVMacTableViewCell* source = activeDragSourceCell_) {
        QPointF offset;
        const BVIndexPath proposed = indexPathForMoveViaDragAtPoint(point, &offset);
        const BVIndexPath from = source->indexPath();
        const auto target = dragTargetFor(from, proposed);
        // The delegate's answer decides only whether the line is shown. Its place comes from the
        // offset of the proposed position.
        if (!target || *target == from) {
            indicator->setHidden(true);
            return kTableDragOperation;
        }
        const platform::Image image = platform::Image::named(QStringLiteral("table-dragging-row"));
        const double w = image.size().width();
        const double h = image.size().height();
        indicator->setImage(image);
        // Keeps 10 units at either end outside the centre and makes the centre one unit high. An
        // image of 40 by 9 gets the centre (10, 4, 20, 1), and the frame then starts 5 above the
        // offset, so the line is centred on the gap.
        indicator->setCenterRect(QRectF(10, std::floor(h / 2), w - 20, 1));
        indicator->setFrame(QRectF(offset.x(), offset.y() - std::round(h / 2),
                                   cellWidthForTotalWidth(bounds().width()), h));
    } else {
        const auto row = indexPathForRowAtPoint(point);
        if (!row) {
            indicator->setHidden(true);
            return kTableDragOperation;
        }
        const platform::Image image
            = platform::Image::named(QStringLiteral("table-dragging-cell"));
        const double w = image.size().width();
        const double h = image.size().height();
        indicator->setImage(image);
        // Leaves a border of 8 units on each side outside the centre, so the image can take the
        // size of the row.
        indicator->setCenterRect(QRectF(8, 8, w - 16, h - 16));
        indicator->setFrame(rectForRowAtIndexPath(*row));
    }
    indicator->setHidden(false);
    indicator->raise();
    return kTableDragOperation;
}

void BVMacTableView::draggingExited()
{
    removeDragIndicator();
}

// The drop.

BVMacTableView::DropSource BVMacTableView::dropSourceOf(const platform::DraggingInfo& info,
                                                        BVMacTableView** sourceTable) const
{
    // A null source, or one that is not a table cell, makes the drop Foreign. For a cell,
    // activeDragSourceCell_ tells this table's rows from another's; sourceTable is written only in
    // the latter case, so callers set it to null first.
    auto* cell = dynamic_cast<BVMacTableViewCell*>(info.draggingSource());
    if (!cell)
        return DropSource::Foreign;
    if (activeDragSourceCell_)
        return DropSource::OwnRows;
    *sourceTable = dynamic_cast<BVMacTableView*>(cell->delegate());
    return DropSource::OtherTable;
}

// Only asks whether the drop may go ahead and moves nothing. The position is worked out from the
// drop point again, not taken from the indicator, which is already gone.
bool BVMacTableView::prepareForDragOperation(const platform::DraggingInfo& info)
{
    platform::log(QStringLiteral("[BVMacTableView prepareForDragOperation]"));
    removeDragIndicator();
    const BVIndexPath at
        = indexPathForMoveViaDragAtPoint(convertPointFromView(info.draggingLocation(), nullptr));
    BVMacTableView* sourceTable = nullptr;
    switch (dropSourceOf(info, &sourceTable)) {
    case DropSource::OwnRows: {
        const QList<BVIndexPath> rows
            = BVIndexPath::readFromPasteboard(info.draggingPasteboard());
        // The empty list has to be refused here, since canMoveDraggedRows would skip its loop and
        // could answer true for it.
        return !rows.isEmpty() && canMoveDraggedRows(rows, at);
    }
    case DropSource::OtherTable: {
        if (!delegateImplements(BVMacTableViewDelegate::WillDropSourceIndexPaths))
            return false;
        const QList<BVIndexPath> rows
            = BVIndexPath::readFromPasteboard(info.draggingPasteboard());
        return !rows.isEmpty() && delegate()->willDropSourceIndexPaths(this, rows, sourceTable, at);
    }
    case DropSource::Foreign:
        return dropFromOtherApplication(info, at, false);
    }
    return false;
}

// Works out position and source anew, so it depends on nothing kept from prepareForDragOperation.
// For own rows moveDraggedRows repeats the full check before it changes the table.
bool BVMacTableView::performDragOperation(const platform::DraggingInfo& info)
{
    platform::log(QStringLiteral("[BVMacTableView performDragOperation]"));
    const BVIndexPath at
        = indexPathForMoveViaDragAtPoint(convertPointFromView(info.draggingLocation(), nullptr));
    BVMacTableView* sourceTable = nullptr;
    switch (dropSourceOf(info, &sourceTable)) {
    case DropSource::OwnRows:
        return moveDraggedRows(BVIndexPath::readFromPasteboard(info.draggingPasteboard()), at);
    case DropSource::OtherTable:
        if (!delegateImplements(BVMacTableViewDelegate::DidDropSourceIndexPaths))
            return false;
        return delegate()->didDropSourceIndexPaths(
            this, BVIndexPath::readFromPasteboard(info.draggingPasteboard()), sourceTable, at);
    case DropSource::Foreign:
        return dropFromOtherApplication(info, at, true);
    }
    return false;
}

// Serves both steps of a drop: `perform` selects the did operations, otherwise the will ones.
// Sharing the code keeps the order of choice, URL before text, the same in both.
bool BVMacTableView::dropFromOtherApplication(const platform::DraggingInfo& info,
                                              const BVIndexPath& at, bool perform)
{
    const QMimeData& data = info.draggingPasteboard();
    // Rows of another process's table would name rows of its lists, not of ours: such a drop
    // is refused whole, whatever text comes with it.
    if (data.hasFormat(BVIndexPath::pasteboardType()))
        return false;
    const QList<QUrl> urls = platform::DragPasteboard::readURLs(data);
    const auto urlOperation = perform ? BVMacTableViewDelegate::DidDropURL
                                      : BVMacTableViewDelegate::WillDropURL;
    // Once there is a URL and the delegate handles it, its answer is final and the texts are not
    // tried. Without that operation the drop falls through to the texts.
    if (!urls.isEmpty() && delegateImplements(urlOperation)) {
        const QUrl& url = urls.first();
        QString name;
        if (platform::DragPasteboard::hasURLName(data))
            name = platform::DragPasteboard::readURLName(data);
        if (!perform) {
            platform::log(QStringLiteral("### PREPARE DROP url = '%1'").arg(url.toString()));
            if (!name.isNull())
                platform::log(QStringLiteral("### PREPARE DROP url-name = '%1'").arg(name));
            return delegate()->willDropURL(this, url, name, at);
        }
        return delegate()->didDropURL(this, url, name, at);
    }
    const QStringList texts = platform::DragPasteboard::readStrings(data);
    const auto textOperation = perform ? BVMacTableViewDelegate::DidDropTexts
                                       : BVMacTableViewDelegate::WillDropTexts;
    if (texts.isEmpty() || !delegateImplements(textOperation))
        return false;
    return perform ? delegate()->didDropTexts(this, texts, at)
                   : delegate()->willDropTexts(this, texts, at);
}

void BVMacTableView::concludeDragOperation(const platform::DraggingInfo&)
{
    platform::log(QStringLiteral("CONCLUDE/FINALIZE DROP"));
}

// Moving dragged rows.

bool BVMacTableView::canMoveDraggedRows(const QList<BVIndexPath>& rows, const BVIndexPath& target)
{
    BVMacTableViewDataSource* source = dataSource();
    auto* delegateAsSource = dynamic_cast<BVMacTableViewDataSource*>(delegate());
    // All four operations must be present; the masked value equals `needed` only then, so one
    // missing bit refuses the move.
    constexpr uint32_t needed = BVMacTableViewDataSource::MoveRow
                                | BVMacTableViewDataSource::CommitMovingRows
                                | BVMacTableViewDataSource::CanEditRow
                                | BVMacTableViewDataSource::CanMoveRow;
    if (!source || !delegateAsSource
        || !(delegateAsSource->implementedDataSourceOperations()
             & BVMacTableViewDataSource::BeginMovingRows)
        || (source->implementedDataSourceOperations() & needed) != needed
        || !delegateImplements(BVMacTableViewDelegate::TargetIndexPathForMove))
        return false;
    QList<BVIndexPath> list = sortedCopies(rows);
    BVIndexPath proposed(target.section(), target.row());
    // Plays the move through on paths alone, in the order moveDraggedRows uses. Going from last to
    // first means that a row taken out does not renumber the ones still waiting, which stand
    // before it.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        const BVIndexPath p = list[i];
        if (!validPath(p) || !source->canEditRowAtIndexPath(this, p)
            || !source->canMoveRowAtIndexPath(this, p))
            return false;
        // The row leaves from above the target.
        if (p.section() == proposed.section() && p.row() < target.row())
            proposed.setRow(proposed.row() - 1);
        const auto answer = dragTargetFor(p, proposed);
        if (!answer)
            return false;
        // Later questions to the delegate must use the numbers the rows would have by then, so the
        // imagined insertion is applied to the waiting paths. The next row is then proposed at the
        // same place, just before this one, which keeps the dragged rows in order.
        shiftRemainingRows(list, i, *answer);
        proposed = *answer;
    }
    return true;
}

bool BVMacTableView::moveDraggedRows(const QList<BVIndexPath>& rows, const BVIndexPath& target)
{
    // A target refused in the middle of the move would lose its row: every target is asked
    // before any row leaves.
    if (!canMoveDraggedRows(rows, target))
        return false;
    BVMacTableViewDataSource* source = dataSource();
    // Opens the run that commitMovingRowsInTableView closes below. The check above has already
    // ensured that the data source is not null.
    source->beginMovingRowsInTableView(this);
    QList<BVIndexPath> list = sortedCopies(rows);
    BVIndexPath proposed(target.section(), target.row());
    bool moved = true;
    // With rows A to F, B (1) and D (3) dragged to 5 and each proposal accepted, D leaves, the
    // proposal drops to 4 and the order is A B C E D F. Then B leaves, the proposal drops to 3 and
    // the result is A C E B D F.
    for (qsizetype i = list.size() - 1; i >= 0 && moved; --i) {
        const BVIndexPath a = list[i];
        if (!validPath(a)) {
            moved = false;
            break;
        }
        // From here until putRow the row is in no section, so each way out of the loop has to put
        // it back first.
        const TakenRow row = takeRow(a);
        if (a.section() == proposed.section() && a.row() < target.row())
            proposed.setRow(proposed.row() - 1);
        // Asked again with the row already out, so the section found is checked against the table
        // as it now stands before putRow uses it.
        const auto answer = dragTargetFor(a, proposed);
        if (!answer || answer->section() < 0 || answer->section() >= numberOfSections()) {
            // Refused after all: the row goes back where it was.
            putRow(a, row);
            moved = false;
            break;
        }
        // The path putRow answers, not the one asked for, goes to the data source, the renumbering
        // and the next proposal, so they all follow where the row really went.
        const BVIndexPath put = putRow(*answer, row);
        // The data source is fetched anew after the calls to the delegate, which may have changed
        // it. `a` is the row's number before it was taken out, `put` its number after insertion.
        if (BVMacTableViewDataSource* still = dataSource())
            still->moveRowAtIndexPath(this, a, put);
        shiftRemainingRows(list, i, put);
        proposed = put;
    }
    // Reached after a stopped move too, so a run that was begun is also committed. Rows moved
    // before the stop stay in their new places, and the result is false.
    if (BVMacTableViewDataSource* still = dataSource())
        still->commitMovingRowsInTableView(this);
    setNeedsApplyLayout();
    return moved;
}
