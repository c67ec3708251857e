/*
 * Puts a table of tasks into the overview and stands between that table and the controller.
 * buildWithFrame makes the table, setController makes this view its delegate and data source, and
 * from then on the table's questions arrive as callbacks. Content, permissions and moves are
 * passed to the controller, while new cells, header views and colours come from the overview's
 * delegate. Calls the other way, such as inserts, reloads and selections, go straight to the
 * table. A print copy of the table is served by the same callbacks, and a reload saves and
 * restores an insert row that is still in use.
 */
#include "screens/BVMacTabularOverview.h"

#include "core/Log.h"
#include "platform/FieldEditor.h"
#include "platform/PrintInfo.h"
#include "platform/StandardColors.h"
#include "platform/TextField.h"
#include "platform/Window.h"
#include "toolkit/BVMacTextField.h"
#include "values/EXLocalizable.h"

#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace {

// Gives section and row for the log, so section 0, row 3 reads "[0, 3]".
QString describe(const BVIndexPath& path)
{
    return QStringLiteral("[%1, %2]").arg(path.section()).arg(path.row());
}

// The text field of the table being edited; null when none is.
platform::TextField* editedField(BVMacTableView* table)
{
    // A table outside a window has no first responder to ask for, so it counts as not being
    // edited.
    platform::Window* window = table->window();
    auto* field = window ? qobject_cast<platform::TextField*>(window->firstResponder()) : nullptr;
    // Focus alone is not enough: the field must have an open editor and sit somewhere below this
    // table, or a field elsewhere in the window would be taken for a cell's.
    return field && field->currentEditor() && field->isDescendantOf(table) ? field : nullptr;
}

// Climbs from the view itself through its superviews to the nearest enclosing cell. A null view
// gives null, so the result of editedField can be passed in unchecked.
BVMacTableViewCell* cellOfView(platform::View* view)
{
    for (; view; view = view->superview())
        if (auto* cell = qobject_cast<BVMacTableViewCell*>(view))
            return cell;
    return nullptr;
}

// What was being typed into the insert row when the list reloads.
struct TypedInsertRow {
    // The place before the reload. It may lie beyond the end of the reloaded list, so it is
    // clamped before use.
    BVIndexPath path;
    // A copy of the text, since the field it came from may show something else after the reload.
    QString text;
    // The field among the cell's text fields, in the order the cell made them; -1 for none.
    qsizetype fieldIndex = -1;
};

} // namespace

// Makes no table of its own; that is left to buildWithFrame.
BVMacTabularOverview::BVMacTabularOverview(const QRectF& frame)
    : BVMacOverview(frame)
{
}

void BVMacTabularOverview::buildWithFrame(const QRectF& frame)
{
    // The base goes first because the lines below ask for its title bar and its container.
    BVMacOverview::buildWithFrame(frame);
    // The children are placed in this view's own coordinates, so the frame's origin is dropped: a
    // frame of (10, 20, 300, 400) gives bounds of (0, 0, 300, 400).
    const QRectF bounds(0, 0, frame.width(), frame.height());
    overviewScrollView_ = createTableScrollView(bounds);
    overviewTableView_ = createOverviewTableViewWithFrame(bounds, overviewTitleBar());
    // Cell reuse and the accessible name are set here and not in createOverviewTableViewWithFrame,
    // so the print table, which is made by that method too, goes without them.
    overviewTableView_->setAutoReuseCells(true);
    overviewTableView_->setAccessibleName(EXLocalizable::localize(QStringLiteral("AccessibleTaskList")));
    overviewContainer()->addSubview(overviewScrollView_);
    // The container shows its empty state in place of the list when there is nothing to show.
    overviewContainer()->setDataViews({overviewScrollView_});
    overviewScrollView_->setDocumentView(overviewTableView_);
}

// Shared by the list on screen and its print copy, so a setting made here applies to both. The
// title bar argument is not used here.
BVMacTableView* BVMacTabularOverview::createOverviewTableViewWithFrame(const QRectF& frame,
                                                                       BVMacTitleBar*)
{
    auto* table = new BVMacTableView(frame);
    table->setAllowsMultipleSelections(true);
    return table;
}

// Attaches a table to the overview that answers for it. The same object takes both roles, and a
// null table is ignored.
void BVMacTabularOverview::initOverviewTableView(BVMacTableView* table, BVMacOverview* overview)
{
    if (!table)
        return;
    table->setDelegate(overview);
    table->setDataSource(overview);
}

// Connects the table only when there is a controller to answer its questions. With a null
// controller the base is still told, but the table's delegate, data source and the key view order
// stay as they were.
void BVMacTabularOverview::setController(const std::shared_ptr<BVOverviewController>& controller)
{
    BVMacOverview::setController(controller);
    if (!controller)
        return;
    initOverviewTableView(overviewTableView_, this);
    // Tab in the navigation list goes on to the task list.
    navigationTableView()->setNextKeyView(overviewTableView_);
}

// Builds a second title bar and table for paper, fills them through the same callbacks as the list
// on screen, and sizes the container to its whole content. The list on screen keeps its own views
// and is not resized.
platform::View* BVMacTabularOverview::printableViewForOverview()
{
    // The printable width is enlarged by the factor 1 / 0.75 and rounded: paper 600 wide with
    // margins of 30 on both sides leaves 540, and 540 / 0.75 gives a layout width of 720.
    const double width = std::round((platform::PrintInfo::paperWidth()
                                     - platform::PrintInfo::leftMargin()
                                     - platform::PrintInfo::rightMargin())
                                    / 0.75);
    // The height starts at 0 because it is only known once the rows have been loaded and measured.
    BVMacEmptyContainerView* container = createOverviewContainerWithFrame(QRectF(0, 0, width, 0));
    // Nothing of the print copy reports back to this view.
    container->setDelegate(nullptr);
    BVMacTitleBar* titleBar = createOverviewTitleBar();
    container->addSubview(titleBar);
    BVMacTableView* table = createOverviewTableViewWithFrame(QRectF(), titleBar);
    // Set before the table is attached and loaded, so the table is already in print mode when its
    // first cells are made.
    table->setPrinting(true);
    container->addSubview(table);
    titleBar->setBackgroundColor(platform::StandardColors::lightGray());
    // A default QColor is an invalid colour, which leaves the title bar without an alternative
    // background on paper.
    titleBar->setBackgroundAlternativeColor(QColor());
    titleBar->setTextColor(platform::StandardColors::black());

    // Recorded before the table gets its data source and reloads, because the callbacks set off by
    // those steps test the table they are given with isOverviewTable.
    printTableView_ = table;
    initOverviewTitleBar(titleBar, this);
    initOverviewTableView(table, this);
    table->reloadData();
    // The rows are measured at the page's width; then the list knows its height.
    container->setFrame(QRectF(0, 0, width, container->preferredSize().height()));
    // Setting the size can change the preferred height, so it is compared again after each change.
    // If the container stands at 500 and now prefers 540, it is set to 540, and the next round
    // finds both equal and stops. Three rounds are the limit, so a height that never settles
    // cannot loop forever.
    for (int round = 0; round < 3; ++round) {
        const double height = container->preferredSize().height();
        if (height == container->frame().height())
            break;
        container->setFrameSize(QSizeF(width, height));
    }
    return container;
}

void BVMacTabularOverview::didDoubleClickOnEmptyContainerView(BVMacEmptyContainerView*)
{
    // No row was hit, so no index path is given.
    startInlineEditingOverviewRowAtIndexPath(std::nullopt);
}

// The task side of BVOverview.

void BVMacTabularOverview::setOverviewReverseInsertionDirection(bool reverse)
{
    overviewTableView_->setReverseInsertionDirection(reverse);
}

int64_t BVMacTabularOverview::overviewSectionHeaderHeight() const
{
    return overviewTableView_->sectionHeaderHeight();
}

void BVMacTabularOverview::setOverviewSectionHeaderHeight(int64_t height)
{
    overviewTableView_->setSectionHeaderHeight(height);
}

int64_t BVMacTabularOverview::numberOfCachedRowsInOverviewSection(int64_t section) const
{
    // Answered by the table and not by the controller; 0 while there is no table yet.
    return overviewTableView_ ? overviewTableView_->numberOfRowsInSection(section) : 0;
}

// Works in three steps: note the insert row's place, text and field; reload; then find the row
// again and put focus and text back. Each way out after the reload leaves the new list standing,
// with the insert row restored only as far as it got.
void BVMacTabularOverview::reloadOverviewData()
{
    // The hourly roll-over, a finished sync and preference changes reload the list while a
    // person may be typing: the insert row comes back as it was, and no other row carries a
    // half-typed text into the task its rebuilt cell shows next.
    // The table's insert row, or one an earlier reload brought back.
    BVMacTableViewCell* insertCell = overviewTableView_->placeholderCell();
    for (BVMacTableViewCell* cell : overviewTableView_->visibleCells())
        if (!insertCell && cell->isPlaceholderCell())
            insertCell = cell;
    // The table's own placeholder cell counts only while it is still marked as one; without the
    // mark it is treated like a task's row.
    if (insertCell && !insertCell->isPlaceholderCell())
        insertCell = nullptr;
    // Looked up before the reload, while the focus is still in the old cell.
    platform::TextField* edited = editedField(overviewTableView_);
    BVMacTableViewCell* editedCell = cellOfView(edited);
    // The insert row is in use when it holds the focus or a typed text.
    std::optional<TypedInsertRow> typed;
    if (insertCell) {
        // The focused field wins even when it is empty, so a row just opened for typing survives.
        // Without focus the first field holding text is taken: with the texts "" and "Milk" the
        // second field is chosen and fieldIndex becomes 1. If neither is found, typed stays empty
        // and the row is removed further down.
        const QList<platform::TextField*> fields = insertCell->findChildren<platform::TextField*>();
        platform::TextField* field = editedCell == insertCell ? edited : nullptr;
        for (qsizetype i = 0; !field && i < fields.size(); ++i)
            if (!fields.at(i)->stringValue().isEmpty())
                field = fields.at(i);
        if (field)
            typed = TypedInsertRow{insertCell->indexPath(), field->stringValue(),
                                   fields.indexOf(field)};
    }
    // Place and presence are copied out because the cell may stand for another row once the table
    // has reloaded.
    const bool hadInsertRow = insertCell != nullptr;
    const BVIndexPath insertPath = insertCell ? insertCell->indexPath() : BVIndexPath();
    // Comes after the text and field index were saved, and before the reload gives the cell new
    // content.
    if (edited)
        BVMacTableViewCell::endEditingQuietly(edited, editedCell);

    // From here on insertCell, edited and editedCell must not be used; only the copies made above
    // still describe the old insert row.
    overviewTableView_->reloadData();

    if (!hadInsertRow)
        return;
    // A reload that dropped the insert row (a scope, filter or search now shows another list)
    // leaves it gone: its old place holds a task's row, to be neither deleted nor typed over.
    if (auto controller = lockedController();
        controller && !controller->overviewKeepsPlaceholderRow())
        return;
    // The model keeps the insert row in its section and row, both clamped to what is left.
    const BVIndexPath& old = insertPath;
    // An insert row at [2, 5] in a list that now has two sections, the last with three rows, is
    // looked for at [1, 2]. A list without sections, or a section without rows, has no place to
    // return to.
    const int64_t sections = overviewTableView_->numberOfSections();
    if (sections <= 0)
        return;
    const int64_t section = std::min(old.section(), sections - 1);
    const int64_t rows = overviewTableView_->numberOfRowsInSection(section);
    if (rows <= 0)
        return;
    const BVIndexPath path(section, std::min(old.row(), rows - 1));
    // typed is empty when the row had neither focus nor text; a focused row without text does not
    // come this way.
    if (!typed) {
        // Left without focus and text: the row goes, as it would when its edit ended.
        overviewTableView_->performDeleteRowsAtIndexPaths({path});
        return;
    }
    // Scrolled to before its cell is asked for, as a row out of view may have no cell to type
    // into.
    overviewTableView_->scrollRowToVisible(path);
    BVMacTableViewCell* cell = overviewTableView_->cellForRowAtIndexPath(path);
    if (!cell)
        return;
    // The mark lets the next reload find this row among the visible cells, even when the table
    // does not report it as its own placeholder cell.
    cell->setPlaceholderCell(true);
    // The fields are collected the same way as before the reload, so that the saved index means
    // the same field. If the rebuilt cell has fewer fields, the first key view is used, provided
    // it is a text field.
    const QList<platform::TextField*> fields = cell->findChildren<platform::TextField*>();
    platform::TextField* field = typed->fieldIndex >= 0 && typed->fieldIndex < fields.size()
        ? fields.at(typed->fieldIndex)
        : qobject_cast<platform::TextField*>(cell->firstKeyView());
    platform::Window* window = cell->window();
    if (!field || !window)
        return;
    // Activation comes before the focus request, so the field is ready to take the keyboard.
    if (cell->isActivatableField(field))
        cell->activateField(field);
    // If the window refuses the focus there is no editor to fill, and the typed text is not put
    // back.
    if (!window->makeFirstResponder(field))
        return;
    // The text goes back in as typed, so that leaving the row reports it as the person's edit.
    if (platform::FieldEditor* editor = field->currentEditor()) {
        // Selecting everything makes the insert replace what the configured cell already shows;
        // without it the typed text would be added to that. The caret then goes to the end, so
        // typing can continue there.
        editor->selectAll();
        editor->insertPlainText(typed->text);
        editor->moveCursor(QTextCursor::End);
    }
}

void BVMacTabularOverview::insertPlaceholderOverviewRowAtIndexPath(const BVIndexPath& path)
{
    overviewTableView_->insertPlaceholderCellAtIndexPath(path);
}

void BVMacTabularOverview::startInlineEditingOverviewRowAtIndexPath(
    const std::optional<BVIndexPath>& path)
{
    overviewTableView_->startInlineEditingRowAtIndexPath(path);
}

BVOverviewCell* BVMacTabularOverview::overviewCellForRowAtIndexPath(const BVIndexPath& path)
{
    return overviewCell(overviewTableView_->cellForRowAtIndexPath(path));
}

void BVMacTabularOverview::reloadOverviewRowsAtIndexPaths(const QList<BVIndexPath>& paths,
                                                          int32_t animation)
{
    // The overview's animation number is translated by tableAnimation; the insert and delete
    // methods below do the same.
    overviewTableView_->reloadRowsAtIndexPaths(paths, tableAnimation(animation));
}

void BVMacTabularOverview::insertOverviewRowsAtIndexPaths(const QList<BVIndexPath>& paths,
                                                          int32_t animation)
{
    overviewTableView_->insertRowsAtIndexPaths(paths, tableAnimation(animation));
}

void BVMacTabularOverview::insertOverviewSections(const BVIndexSet& sections, int32_t animation)
{
    // The table takes a list of sections, so the index set is converted first.
    overviewTableView_->insertSections(sectionList(sections), tableAnimation(animation));
}

void BVMacTabularOverview::deleteOverviewRowsAtIndexPaths(const QList<BVIndexPath>& paths,
                                                          int32_t animation)
{
    overviewTableView_->deleteRowsAtIndexPaths(paths, tableAnimation(animation));
}

void BVMacTabularOverview::moveOverviewRow(const BVIndexPath& from, const BVIndexPath& to)
{
    overviewTableView_->moveRowAtIndexPath(from, to);
}

std::optional<BVIndexPath> BVMacTabularOverview::selectedOverviewRow() const
{
    return overviewTableView_->indexPathForSelectedRow();
}

QSet<BVIndexPath> BVMacTabularOverview::allSelectedOverviewRows() const
{
    return overviewTableView_->allIndexPathsForSelectedRows();
}

void BVMacTabularOverview::performDeleteSelectedOverviewRows()
{
    overviewTableView_->performDeleteSelectedRows();
}

void BVMacTabularOverview::selectOverviewRowAtIndexPath(const BVIndexPath& path)
{
    overviewTableView_->selectCellWithIndexPath(path);
}

void BVMacTabularOverview::filterOverviewRowsWithIndexPaths(
    const std::optional<QSet<BVIndexPath>>& paths)
{
    // No set and an empty set are different values, and both are passed on as they are; do not
    // turn one into the other here.
    overviewTableView_->filterRowsWithIndexPaths(paths);
}

QSet<BVIndexPath> BVMacTabularOverview::indexPathsOfFilteredOverviewRows() const
{
    return overviewTableView_->indexPathsOfFilteredRows();
}

// Lets the table make cells before any row needs them. Does nothing without a table or a delegate.
void BVMacTabularOverview::prepareOverviewRowsAhead()
{
    if (!overviewTableView_ || !delegate())
        return;
    // The cells are made for the fixed path [0, 0] and get no task content here;
    // cellForRowAtIndexPath configures a reused cell for its real row. The delegate is tested
    // again inside, since it can be gone by the time a cell is asked for.
    overviewTableView_->prepareReusableCells([this]() -> BVMacTableViewCell* {
        return delegate() ? delegate()->overviewCellForIndexPath(BVIndexPath(0, 0)) : nullptr;
    });
}

// The overview table's data source.

BVMacTableViewCell* BVMacTabularOverview::cellForRowAtIndexPath(BVMacTableView* table,
                                                                const BVIndexPath& path,
                                                                BVMacTableViewCell* reusableCell)
{
    // The pattern of all callbacks below: a table that is not the overview's, such as the
    // navigation list, is left to the base class. Leaving out this test would answer that table
    // with task data.
    if (!isOverviewTable(table))
        return BVMacOverview::cellForRowAtIndexPath(table, path, reusableCell);
    auto controller = lockedController();
    // Without a controller nothing can be filled in, so the table gets back what it offered, which
    // may be null.
    if (!controller)
        return reusableCell;
    BVMacTableViewCell* cell = reusableCell;
    // The delegate makes a cell only when the table has none to reuse. New and reused cells then
    // both go through the controller, so nothing of a reused cell's former row is relied on.
    if (!cell && delegate())
        cell = delegate()->overviewCellForIndexPath(path);
    controller->configureOverviewCell(overviewCell(cell), path);
    return cell;
}

int64_t BVMacTabularOverview::numberOfSectionsInTableView(BVMacTableView* table)
{
    if (!isOverviewTable(table))
        return BVMacOverview::numberOfSectionsInTableView(table);
    table->setDebugName(QStringLiteral("Overview"));
    auto controller = lockedController();
    return controller ? controller->numberOfSectionsInOverview() : 0;
}

QString BVMacTabularOverview::titleForHeaderInSection(BVMacTableView* table, int64_t section)
{
    if (!isOverviewTable(table))
        return BVMacOverview::titleForHeaderInSection(table, section);
    auto controller = lockedController();
    // Without a controller the table gets a neutral answer, here an empty title; elsewhere zero
    // rows, no permission or no menu.
    return controller ? controller->titleForHeaderInOverviewSection(section) : QString();
}

int64_t BVMacTabularOverview::numberOfRowsInSection(BVMacTableView* table, int64_t section)
{
    if (!isOverviewTable(table))
        return BVMacOverview::numberOfRowsInSection(table, section);
    auto controller = lockedController();
    return controller ? controller->numberOfRowsInOverviewSection(section) : 0;
}

QString BVMacTabularOverview::accessibleTextForRowAtIndexPath(BVMacTableView* table,
                                                              const BVIndexPath& path)
{
    if (!isOverviewTable(table))
        return BVMacOverview::accessibleTextForRowAtIndexPath(table, path);
    auto controller = lockedController();
    return controller ? controller->accessibleTextForOverviewRowAtIndexPath(path) : QString();
}

std::optional<bool> BVMacTabularOverview::accessibleCheckStateForRowAtIndexPath(
    BVMacTableView* table, const BVIndexPath& path)
{
    if (!isOverviewTable(table))
        return BVMacOverview::accessibleCheckStateForRowAtIndexPath(table, path);
    auto controller = lockedController();
    return controller ? controller->accessibleCheckStateForOverviewRowAtIndexPath(path)
                      : std::nullopt;
}

QString BVMacTabularOverview::accessibleCheckNameForRowAtIndexPath(BVMacTableView* table,
                                                                   const BVIndexPath& path)
{
    if (!isOverviewTable(table))
        return BVMacOverview::accessibleCheckNameForRowAtIndexPath(table, path);
    // The same name for each row, so neither the path nor a controller is needed.
    return EXLocalizable::localize(QStringLiteral("AccessibleDoneCheck"));
}

bool BVMacTabularOverview::canEditRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path)
{
    if (!isOverviewTable(table))
        return BVMacOverview::canEditRowAtIndexPath(table, path);
    auto controller = lockedController();
    return controller && controller->overviewCanEditRowAtIndexPath(path);
}

void BVMacTabularOverview::commitEditingStyle(BVMacTableView* table, int32_t style,
                                              const BVIndexPath& path)
{
    if (!isOverviewTable(table))
        return BVMacOverview::commitEditingStyle(table, style, path);
    // Only delete, insert and edit reach the controller as they are; any other style is reported
    // as 0. A new style must be added here before the controller can see it.
    const bool known = style == BVEditingStyleDelete || style == BVEditingStyleInsert
        || style == BVEditingStyleEdit;
    if (auto controller = lockedController())
        controller->overviewCommitEditingStyle(known ? style : 0, path);
}

bool BVMacTabularOverview::canMoveRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path)
{
    if (!isOverviewTable(table))
        return BVMacOverview::canMoveRowAtIndexPath(table, path);
    auto controller = lockedController();
    return controller && controller->overviewCanMoveRowAtIndexPath(path);
}

void BVMacTabularOverview::moveRowAtIndexPath(BVMacTableView* table, const BVIndexPath& from,
                                              const BVIndexPath& to)
{
    if (!isOverviewTable(table))
        return BVMacOverview::moveRowAtIndexPath(table, from, to);
    if (auto controller = lockedController())
        controller->overviewMoveRowAtIndexPath(from, to);
}

void BVMacTabularOverview::beginMovingRowsInTableView(BVMacTableView* table)
{
    if (!isOverviewTable(table))
        return BVMacOverview::beginMovingRowsInTableView(table);
    if (auto controller = lockedController())
        controller->overviewBeginMovingRows();
}

void BVMacTabularOverview::commitMovingRowsInTableView(BVMacTableView* table)
{
    if (!isOverviewTable(table))
        return BVMacOverview::commitMovingRowsInTableView(table);
    if (auto controller = lockedController())
        controller->overviewCommitMovingRows();
}

std::optional<BVIndexPath> BVMacTabularOverview::placeholderIndexPathForAppendingToSection(
    BVMacTableView* table, int64_t section)
{
    if (!isOverviewTable(table))
        return BVMacOverview::placeholderIndexPathForAppendingToSection(table, section);
    auto controller = lockedController();
    return controller ? controller->placeholderIndexPathForAppendingToOverviewSection(section)
                      : std::nullopt;
}

// Makes the cell for a new insert row and enters that row in the controller. The order matters:
// the cell is made first, so a delegate that returns none leaves the controller's rows unchanged.
BVMacTableViewCell* BVMacTabularOverview::placeholderCellForRowAtIndexPath(
    BVMacTableView* table, const BVIndexPath& path)
{
    if (!isOverviewTable(table))
        return BVMacOverview::placeholderCellForRowAtIndexPath(table, path);
    if (!delegate())
        return nullptr;
    platform::log(
        QStringLiteral("[MTO] [delegate placeholder overviewCellFor'IndexPath':%1").arg(
            describe(path)));
    BVMacTableViewCell* cell = delegate()->overviewInsertCellForIndexPath(path);
    platform::log(QStringLiteral("==> results cell indexpath:%1")
                      .arg(cell ? describe(cell->indexPath()) : QStringLiteral("(null)")));
    auto controller = lockedController();
    // The row is inserted before the cell is configured, so that the path already means the insert
    // row and not the task that stood there. Without a controller the cell is returned
    // unconfigured.
    if (cell && controller) {
        controller->overviewInsertPlaceholderRowAtIndexPath(path);
        controller->configureOverviewCell(overviewCell(cell), path);
    }
    return cell;
}

bool BVMacTabularOverview::canInlineInsertRowAtIndexPath(BVMacTableView* table,
                                                         const BVIndexPath& path)
{
    if (!isOverviewTable(table))
        return BVMacOverview::canInlineInsertRowAtIndexPath(table, path);
    auto controller = lockedController();
    return controller && controller->overviewCanInlineInsertRowAtIndexPath(path);
}

bool BVMacTabularOverview::canInlineEditRowAtIndexPath(BVMacTableView* table,
                                                       const BVIndexPath& path)
{
    if (!isOverviewTable(table))
        return BVMacOverview::canInlineEditRowAtIndexPath(table, path);
    auto controller = lockedController();
    return controller && controller->overviewCanInlineEditRowAtIndexPath(path);
}

// The overview table's delegate.

void BVMacTabularOverview::accessoryButtonTappedForRowWithIndexPath(BVMacTableView* table,
                                                                    const BVIndexPath& path)
{
    if (!isOverviewTable(table))
        return BVMacOverview::accessoryButtonTappedForRowWithIndexPath(table, path);
    if (auto controller = lockedController())
        controller->overviewAccessoryButtonTappedForRowWithIndexPath(path);
}

void BVMacTabularOverview::accessoryButtonDoubleTappedForRowWithIndexPath(BVMacTableView* table,
                                                                          const BVIndexPath& path)
{
    if (!isOverviewTable(table))
        return BVMacOverview::accessoryButtonDoubleTappedForRowWithIndexPath(table, path);
    if (auto controller = lockedController())
        controller->overviewAccessoryButtonDoubleTappedForRowWithIndexPath(path);
}

void BVMacTabularOverview::didSelectRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path)
{
    if (!isOverviewTable(table))
        return BVMacOverview::didSelectRowAtIndexPath(table, path);
    if (auto controller = lockedController())
        controller->overviewDidSelectRowAtIndexPath(path);
}

void BVMacTabularOverview::didDoubleClickRowAtIndexPath(BVMacTableView* table,
                                                        const BVIndexPath& path)
{
    if (!isOverviewTable(table))
        return BVMacOverview::didDoubleClickRowAtIndexPath(table, path);
    if (auto controller = lockedController())
        controller->overviewDidDoubleSelectRowAtIndexPath(path);
}

BVMacSectionHeaderView* BVMacTabularOverview::viewForHeaderInSection(BVMacTableView* table,
                                                                     int64_t section)
{
    if (!isOverviewTable(table))
        return BVMacOverview::viewForHeaderInSection(table, section);
    // Header views and colours are a matter of appearance and come from the delegate; null when
    // there is none.
    return delegate() ? delegate()->overviewViewForHeaderInSection(section) : nullptr;
}

double BVMacTabularOverview::heightForHeaderInSection(BVMacTableView* table, int64_t section)
{
    if (!isOverviewTable(table))
        return BVMacOverview::heightForHeaderInSection(table, section);
    auto controller = lockedController();
    // The controller's height is converted to the table's floating-point measure; 0 without a
    // controller.
    return controller ? double(controller->heightForHeaderInOverviewSection(section)) : 0.0;
}

std::optional<BVIndexPath> BVMacTabularOverview::targetIndexPathForMoveFromRowAtIndexPath(
    BVMacTableView* table, const BVIndexPath& from, const BVIndexPath& proposed)
{
    if (!isOverviewTable(table))
        return BVMacOverview::targetIndexPathForMoveFromRowAtIndexPath(table, from, proposed);
    auto controller = lockedController();
    // With nobody to correct the target, the row may go where the table proposed.
    if (!controller)
        return proposed;
    return controller->overviewTargetIndexPathForMoveFromRowAtIndexPath(from, proposed);
}

std::shared_ptr<BVColor> BVMacTabularOverview::backgroundColorForTableView(BVMacTableView* table)
{
    if (!isOverviewTable(table))
        return BVMacOverview::backgroundColorForTableView(table);
    return delegate() ? delegate()->overviewBackgroundColor() : nullptr;
}

std::shared_ptr<BVColor> BVMacTabularOverview::backgroundColorForSection(BVMacTableView* table,
                                                                         int64_t section)
{
    if (!isOverviewTable(table))
        return BVMacOverview::backgroundColorForSection(table, section);
    return delegate() ? delegate()->overviewBackgroundColorForSection(section) : nullptr;
}

std::shared_ptr<BVColor> BVMacTabularOverview::rowSeparatorColorForTableView(
    BVMacTableView* table)
{
    if (!isOverviewTable(table))
        return BVMacOverview::rowSeparatorColorForTableView(table);
    return delegate() ? delegate()->overviewRowSeparatorColor() : nullptr;
}

bool BVMacTabularOverview::tableViewAllowsStartDrag(BVMacTableView* table)
{
    if (!isOverviewTable(table))
        return BVMacOverview::tableViewAllowsStartDrag(table);
    auto controller = lockedController();
    return controller && controller->overviewAllowsStartDrag();
}

QString BVMacTabularOverview::dragableTextForRowAtIndexPath(BVMacTableView* table,
                                                            const BVIndexPath& path)
{
    if (!isOverviewTable(table))
        return BVMacOverview::dragableTextForRowAtIndexPath(table, path);
    auto controller = lockedController();
    return controller ? controller->dragableTextForOverviewRowAtIndexPath(path) : QString();
}

bool BVMacTabularOverview::willDropSourceIndexPaths(BVMacTableView* table,
                                                    const QList<BVIndexPath>& paths,
                                                    BVMacTableView* source,
                                                    const BVIndexPath& path)
{
    // The overview's table declines drops of rows here, and the three methods below decline texts
    // and finished drops in the same way. The test comes first, so the base class is asked only
    // about other tables.
    return !isOverviewTable(table)
        && BVMacOverview::willDropSourceIndexPaths(table, paths, source, path);
}

bool BVMacTabularOverview::willDropTexts(BVMacTableView* table, const QStringList& texts,
                                         const BVIndexPath& path)
{
    return !isOverviewTable(table) && BVMacOverview::willDropTexts(table, texts, path);
}

bool BVMacTabularOverview::didDropSourceIndexPaths(BVMacTableView* table,
                                                   const QList<BVIndexPath>& paths,
                                                   BVMacTableView* source,
                                                   const BVIndexPath& path)
{
    return !isOverviewTable(table)
        && BVMacOverview::didDropSourceIndexPaths(table, paths, source, path);
}

bool BVMacTabularOverview::didDropTexts(BVMacTableView* table, const QStringList& texts,
                                        const BVIndexPath& path)
{
    return !isOverviewTable(table) && BVMacOverview::didDropTexts(table, texts, path);
}

std::shared_ptr<platform::Menu> BVMacTabularOverview::contextMenuForRowAtIndexPath(
    BVMacTableView* table, const BVIndexPath& path)
{
    if (!isOverviewTable(table))
        return BVMacOverview::contextMenuForRowAtIndexPath(table, path);
    auto controller = lockedController();
    // A null menu means there is none to show for this row.
    return controller ? controller->overviewContextMenuForRowAtIndexPath(path) : nullptr;
}

std::shared_ptr<platform::Menu> BVMacTabularOverview::contextMenuForAccessoryViewOfRowAtIndexPath(
    BVMacTableView* table, const BVIndexPath& path)
{
    if (!isOverviewTable(table))
        return BVMacOverview::contextMenuForAccessoryViewOfRowAtIndexPath(table, path);
    auto controller = lockedController();
    return controller ? controller->overviewContextMenuForAccessoryViewOfRowAtIndexPath(path)
                      : nullptr;
}
