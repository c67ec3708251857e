#include "toolkit/BVMacTableViewAccessible.h"

#include "toolkit/BVMacTableView.h"
#include "toolkit/BVMacTableViewCell.h"
#include "toolkit/BVMacTableViewDataSource.h"

#include "platform/Accessibility.h"
#include "platform/Window.h"

#include <QApplication>
#include <QWindow>

#include <algorithm>
#include <limits>
#include <mutex>

namespace {

// Returning null leaves the object to Qt's other factories. A cell counts when its direct parent
// is the table; a cell nested deeper, or not yet in a table, gets no row interface here.
QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (auto* table = qobject_cast<BVMacTableView*>(object))
        return new BVMacTableViewAccessible(table);
    if (auto* cell = qobject_cast<BVMacTableViewCell*>(object))
        if (auto* table = qobject_cast<BVMacTableView*>(cell->parentWidget()))
            return new BVMacTableRowAccessible(table, cell);
    return nullptr;
}

// The built cell of the table that holds the keyboard (is, or holds, the window's first
// responder); null when none does.
BVMacTableViewCell* focusCell(const BVMacTableView* table)
{
    platform::Window* window = table->window();
    QWidget* widget = window ? window->firstResponder() : nullptr;
    // A field being edited holds Qt's focus in the window's editor.
    if (!widget)
        widget = QApplication::focusWidget();
    // Climbs from the focused widget to the ancestor that is a direct child of the table, so a
    // text field deep inside a cell still finds its cell. If the table itself has the focus, no
    // widget on the way up has the table as parent and the result is null. A direct child that is
    // not a cell also gives null, through the cast.
    for (; widget; widget = widget->parentWidget())
        if (widget->parentWidget() == table)
            return qobject_cast<BVMacTableViewCell*>(widget);
    return nullptr;
}

// How a table's sections read (see readSectionsAsGroups); a child of the table, found through
// a property.
class Grouping : public QObject {
public:
    using QObject::QObject;
    BVMacTableViewAccessible::Sections kind = BVMacTableViewAccessible::Sections::Lists;
    // Used as a divisor for grid positions, so it must stay at least 1; readSectionsAsGroups
    // clamps it.
    int columns = 1;
    std::function<QString(int64_t)> name;
};

constexpr const char* kGroupingProperty = "brivantaAccessibleGrouping";

// Null means the table was never grouped, which is what isGrouped tests. The static_cast relies on
// this property holding nothing but a Grouping, so no other kind of object may be stored under the
// key.
const Grouping* groupingOf(const BVMacTableView* table)
{
    return table ? static_cast<const Grouping*>(
               table->property(kGroupingProperty).value<QObject*>())
                 : nullptr;
}

} // namespace

// ---- The table ---------------------------------------------------------------------------

BVMacTableViewAccessible::BVMacTableViewAccessible(BVMacTableView* table)
    : QAccessibleWidget(table, QAccessible::List)
{
}

BVMacTableViewAccessible::~BVMacTableViewAccessible()
{
    for (const QAccessible::Id id : std::as_const(unbuiltRows_))
        if (QAccessible::accessibleInterface(id))
            QAccessible::deleteAccessibleInterface(id);
    for (const QAccessible::Id id : std::as_const(sections_))
        if (QAccessible::accessibleInterface(id))
            QAccessible::deleteAccessibleInterface(id);
}

// The call_once makes repeated or concurrent calls register the factory a single time. It has to
// run before a table is first queried, because Qt caches the interface it finds for an object.
void BVMacTableViewAccessible::install()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(factory); });
}

void BVMacTableViewAccessible::readSectionsAsGroups(BVMacTableView* table, Sections kind,
                                                    int columns,
                                                    std::function<QString(int64_t)> name)
{
    // A second call replaces the earlier grouping, and deleting null on the first call does
    // nothing. The property still holds the old pointer until setProperty below overwrites it, so
    // nothing in between may read it. The new object is a child of the table and dies with it.
    delete const_cast<Grouping*>(groupingOf(table));
    auto* grouping = new Grouping(table);
    grouping->kind = kind;
    grouping->columns = std::max(1, columns);
    grouping->name = std::move(name);
    table->setProperty(kGroupingProperty, QVariant::fromValue<QObject*>(grouping));
}

bool BVMacTableViewAccessible::isListening()
{
    return platform::Accessibility::isListening();
}

void BVMacTableViewAccessible::post(QAccessibleEvent* event)
{
    platform::Accessibility::post(event);
}

void BVMacTableViewAccessible::setEventObserverForTesting(
    std::function<void(QAccessibleEvent*)> observer)
{
    platform::Accessibility::setEventObserverForTesting(std::move(observer));
}

BVMacTableView* BVMacTableViewAccessible::table() const
{
    return static_cast<BVMacTableView*>(widget());
}

// No value means the table has no filter; an empty list means a filter that lets no row through,
// and callers must keep the two apart. Paths outside the current sections and rows are dropped, so
// a filter older than the data cannot yield a row that no longer exists. The list is copied and
// sorted on every call, which costs time on long filters but never goes stale.
std::optional<QList<BVIndexPath>> BVMacTableViewAccessible::filteredPaths() const
{
    const auto& filter = table()->filteredIndexPaths();
    if (!filter)
        return std::nullopt;
    QList<BVIndexPath> paths;
    for (const BVIndexPath& path : *filter)
        if (path.section() >= 0 && path.section() < table()->numberOfSections() && path.row() >= 0
            && path.row() < table()->numberOfRowsInSection(path.section()))
            paths << path;
    std::sort(paths.begin(), paths.end());
    return paths;
}

bool BVMacTableViewAccessible::isGrouped() const
{
    return groupingOf(table()) != nullptr;
}

BVMacTableViewAccessible::Sections BVMacTableViewAccessible::sectionKind() const
{
    const Grouping* grouping = groupingOf(table());
    return grouping ? grouping->kind : Sections::Lists;
}

int BVMacTableViewAccessible::sectionColumns() const
{
    const Grouping* grouping = groupingOf(table());
    return grouping ? grouping->columns : 1;
}

QString BVMacTableViewAccessible::sectionName(int64_t section) const
{
    const Grouping* grouping = groupingOf(table());
    return grouping && grouping->name ? grouping->name(section) : QString();
}

// A grid of sections reads as a table of cells, a board as a grouping of lists, and an ungrouped
// table as one list. BVMacTableSectionAccessible::role makes the matching choice one level down.
QAccessible::Role BVMacTableViewAccessible::role() const
{
    if (!isGrouped())
        return QAccessible::List;
    return sectionKind() == Sections::Cells ? QAccessible::Table : QAccessible::Grouping;
}

int BVMacTableViewAccessible::childCount() const
{
    return isGrouped() ? int(table()->numberOfSections()) : shownRowCount();
}

int BVMacTableViewAccessible::columnCount() const
{
    return isGrouped() ? sectionColumns() : 1;
}

int BVMacTableViewAccessible::rowCount() const
{
    // Rounds up so a partly filled last line counts: 31 sections in 7 columns give (31 + 6) / 7 =
    // 5 lines, and 36 give 42 / 7 = 6.
    if (isGrouped())
        return int((table()->numberOfSections() + columnCount() - 1) / columnCount());
    return shownRowCount();
}

// A section's children in order, and the base for child counts and indexes inside a group.
// Filtered paths were range-checked already; without a filter an unknown section gives an empty
// list.
QList<BVIndexPath> BVMacTableViewAccessible::shownPathsInSection(int64_t section) const
{
    QList<BVIndexPath> paths;
    if (const auto filtered = filteredPaths()) {
        for (const BVIndexPath& path : *filtered)
            if (path.section() == section)
                paths << path;
        return paths;
    }
    if (section < 0 || section >= table()->numberOfSections())
        return paths;
    for (int64_t row = 0; row < table()->numberOfRowsInSection(section); ++row)
        paths << BVIndexPath(section, row);
    return paths;
}

// Hands back the same object for a section as long as its id is still registered, so clients can
// compare interfaces by identity. If the id has lapsed, a new object is made and its id replaces
// the old entry. Objects are keyed by number, not content: after a reload, section 2 is whatever
// now stands third.
QAccessibleInterface* BVMacTableViewAccessible::sectionInterface(int64_t section) const
{
    if (!isGrouped() || section < 0 || section >= table()->numberOfSections())
        return nullptr;
    if (const auto known = sections_.constFind(section); known != sections_.cend())
        if (QAccessibleInterface* group = QAccessible::accessibleInterface(*known))
            return group;
    auto* group = new BVMacTableSectionAccessible(table(), section);
    sections_.insert(section, QAccessible::registerAccessibleInterface(group));
    return group;
}

int BVMacTableViewAccessible::shownRowCount() const
{
    if (const auto paths = filteredPaths())
        return int(paths->size());
    int64_t count = 0;
    for (int64_t section = 0; section < table()->numberOfSections(); ++section)
        count += table()->numberOfRowsInSection(section);
    // Qt counts children in int, so a larger total is capped rather than wrapped to a negative
    // number.
    return int(std::min<int64_t>(count, std::numeric_limits<int>::max()));
}

// Inverse of indexOfPath, counting rows across sections, or along the sorted filter when there is
// one. Negative or too large an index gives no value.
std::optional<BVIndexPath> BVMacTableViewAccessible::pathAtIndex(int index) const
{
    if (index < 0)
        return std::nullopt;
    if (const auto paths = filteredPaths())
        return index < paths->size() ? std::optional(paths->at(index)) : std::nullopt;
    // With sections of 3, 0 and 4 rows, index 5 becomes 2 after the first section, stays 2 past
    // the empty one, and lands on section 2, row 2.
    int64_t rest = index;
    for (int64_t section = 0; section < table()->numberOfSections(); ++section) {
        const int64_t rows = table()->numberOfRowsInSection(section);
        if (rest < rows)
            return BVIndexPath(section, rest);
        rest -= rows;
    }
    return std::nullopt;
}

// Also serves as the test of whether a path is shown: -1 means filtered out, out of range, or
// beyond what an int can number. Row validity and rowInterface depend on that.
int BVMacTableViewAccessible::indexOfPath(const BVIndexPath& path) const
{
    if (const auto paths = filteredPaths())
        return int(paths->indexOf(path));
    if (path.section() < 0 || path.section() >= table()->numberOfSections() || path.row() < 0
        || path.row() >= table()->numberOfRowsInSection(path.section()))
        return -1;
    // The row plus all rows of earlier sections: section 2, row 2 after sections of 3 and 0 rows
    // is 2 + 3 + 0 = 5.
    int64_t index = path.row();
    for (int64_t section = 0; section < path.section(); ++section)
        index += table()->numberOfRowsInSection(section);
    return index <= std::numeric_limits<int>::max() ? int(index) : -1;
}

QAccessible::State BVMacTableViewAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.multiSelectable = table()->allowsMultipleSelections();
    // The window routes the keys: Qt's focus stays on the window, the table has the keyboard
    // when it is the first responder.
    state.focusable = true;
    const platform::Window* window = table()->window();
    state.focused = window && window->firstResponder() == table();
    return state;
}

// Neither branch needs a range check here, since sectionInterface and pathAtIndex both refuse a
// bad index.
QAccessibleInterface* BVMacTableViewAccessible::child(int index) const
{
    if (isGrouped())
        return sectionInterface(index);
    const auto path = pathAtIndex(index);
    return path ? rowInterface(*path) : nullptr;
}

QAccessibleInterface* BVMacTableViewAccessible::rowInterface(const BVIndexPath& path) const
{
    if (indexOfPath(path) < 0)
        return nullptr;
    BVMacTableViewCell* cell = table()->cellForRowAtIndexPath(path);
    if (cell && !cell->isHidden())
        return QAccessible::queryAccessibleInterface(cell);
    // The id may outlive its interface, so it is resolved before use; when that fails, the insert
    // below overwrites the dead entry.
    if (const auto known = unbuiltRows_.constFind(path); known != unbuiltRows_.cend())
        if (QAccessibleInterface* row = QAccessible::accessibleInterface(*known))
            return row;
    auto* row = new BVMacTableRowAccessible(table(), nullptr, path);
    unbuiltRows_.insert(path, QAccessible::registerAccessibleInterface(row));
    return row;
}

// The parent test matters: a row of another table could carry a path that also exists here and
// would otherwise get a believable but wrong index.
int BVMacTableViewAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (isGrouped()) {
        const auto* group = dynamic_cast<const BVMacTableSectionAccessible*>(child);
        return group && group->isValid() && group->parent() == this ? int(group->section()) : -1;
    }
    const auto* row = dynamic_cast<const BVMacTableRowAccessible*>(child);
    return row && row->parent() == this ? indexOfPath(row->path()) : -1;
}

QAccessibleInterface* BVMacTableViewAccessible::childAt(int x, int y) const
{
    // Screen point to widget coordinates, then plus the scroll origin to get content coordinates,
    // which indexPathForRowAtPoint works in. BVMacTableRowAccessible::rect does the reverse. A row
    // the filter hides has index -1, for which child returns null.
    const QPointF local = QPointF(table()->mapFromGlobal(QPoint(x, y))) + table()->boundsOrigin();
    const auto path = table()->indexPathForRowAtPoint(local);
    if (!path)
        return nullptr;
    return isGrouped() ? sectionInterface(path->section()) : child(indexOfPath(*path));
}

// In a grouped table this stops at the section holding the focused cell; the section's own
// focusChild then leads on to the row.
QAccessibleInterface* BVMacTableViewAccessible::focusChild() const
{
    BVMacTableViewCell* cell = focusCell(table());
    if (!cell)
        return nullptr;
    return isGrouped() ? sectionInterface(cell->indexPath().section())
                       : QAccessible::queryAccessibleInterface(cell);
}

void* BVMacTableViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // A board offers no table interface, because its role is a grouping and its sections have no
    // grid positions. An ungrouped table acts as a table of one column.
    if (type == QAccessible::TableInterface && (!isGrouped() || sectionKind() == Sections::Cells))
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* BVMacTableViewAccessible::cellAt(int row, int column) const
{
    if (column < 0 || column >= columnCount())
        return nullptr;
    // Sections fill the grid line by line: row 2, column 3 of 7 columns is section 2 * 7 + 3 = 17.
    // Blank places after the last section are out of range and give null. The product is taken in
    // 64 bits so that a large row number cannot overflow.
    return isGrouped() ? sectionInterface(int64_t(row) * columnCount() + column)
                       : child(row);
}

QList<QAccessibleInterface*> BVMacTableViewAccessible::selectedCells() const
{
    QList<QAccessibleInterface*> cells;
    // A grid's cells are days, never selected themselves; their rows are.
    if (isGrouped())
        return cells;
    for (const int row : selectedRows())
        if (QAccessibleInterface* cell = child(row))
            cells << cell;
    return cells;
}

// Selected rows that the filter hides have no index and are left out, so this can be shorter than
// the table's own selection. Sorting puts the result in reading order whatever order the table
// reports.
QList<int> BVMacTableViewAccessible::selectedRows() const
{
    QList<int> rows;
    if (isGrouped())
        return rows;
    for (const BVIndexPath& path : table()->allIndexPathsForSelectedRows()) {
        const int index = indexOfPath(path);
        if (index >= 0)
            rows << index;
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool BVMacTableViewAccessible::isRowSelected(int row) const
{
    if (isGrouped())
        return false;
    const auto path = pathAtIndex(row);
    return path && table()->allIndexPathsForSelectedRows().contains(*path);
}

bool BVMacTableViewAccessible::selectRow(int row)
{
    if (isGrouped())
        return false;
    const auto path = pathAtIndex(row);
    if (!path)
        return false;
    // Goes through the table's own selection method instead of setting state here. The true below
    // says that the row exists and the request was passed on, not that the selection changed.
    table()->performSelectRowAtIndexPath(*path);
    return true;
}

// ---- A row ---------------------------------------------------------------------------------

BVMacTableRowAccessible::BVMacTableRowAccessible(BVMacTableView* table, BVMacTableViewCell* cell,
                                                 const BVIndexPath& path)
    : table_(table)
    , cell_(cell)
    , hasCell_(cell != nullptr)
    , path_(path)
{
}

// The check box holds a pointer back to this row, so it must not outlive it. An id of 0 means none
// was ever made.
BVMacTableRowAccessible::~BVMacTableRowAccessible()
{
    if (check_ && QAccessible::accessibleInterface(check_))
        QAccessible::deleteAccessibleInterface(check_);
}

// Three answers: no value for a row without a check box, otherwise off or on. An invalid row or a
// table without a data source also has no value, and childCount and child take the box's existence
// from this.
std::optional<bool> BVMacTableRowAccessible::checkState() const
{
    if (!isValid())
        return std::nullopt;
    BVMacTableViewDataSource* source = table_->dataSource();
    return source ? source->accessibleCheckStateForRowAtIndexPath(table_, path()) : std::nullopt;
}

int BVMacTableRowAccessible::childCount() const
{
    return checkState() ? 1 : 0;
}

// The box is made on first request and then reused through its id. The state is checked first, so
// a box registered earlier is withheld while the row has none to show.
QAccessibleInterface* BVMacTableRowAccessible::child(int index) const
{
    if (index != 0 || !checkState())
        return nullptr;
    if (QAccessibleInterface* known = check_ ? QAccessible::accessibleInterface(check_) : nullptr)
        return known;
    auto* check = new BVMacTableRowCheckAccessible(const_cast<BVMacTableRowAccessible*>(this));
    check_ = QAccessible::registerAccessibleInterface(check);
    return check;
}

// Compares with the box already registered and does not create one, so it gives -1 until child(0)
// has been called.
int BVMacTableRowAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    return child && check_ && child == QAccessible::accessibleInterface(check_) ? 0 : -1;
}

QAccessibleInterface* BVMacTableRowAccessible::childAt(int x, int y) const
{
    QAccessibleInterface* check = child(0);
    return check && check->rect().contains(x, y) ? check : nullptr;
}

// A row made for a cell asks the cell each time and so follows it when the cell takes another
// path. hasCell_ remembers that origin after cell_ has become null: the path is then (-1, -1),
// which has no index, instead of the unused path_.
BVIndexPath BVMacTableRowAccessible::path() const
{
    return hasCell_ ? (cell_ ? cell_->indexPath() : BVIndexPath(-1, -1)) : path_;
}

BVMacTableViewAccessible* BVMacTableRowAccessible::tableInterface() const
{
    return table_ ? dynamic_cast<BVMacTableViewAccessible*>(
               QAccessible::queryAccessibleInterface(table_.data()))
                  : nullptr;
}

// Valid means the table still has its interface, a cell the row was made for still exists, and the
// path is shown now. A row that gets filtered out turns invalid and can become valid again later.
bool BVMacTableRowAccessible::isValid() const
{
    const BVMacTableViewAccessible* owner = tableInterface();
    return owner && (!hasCell_ || cell_) && owner->indexOfPath(path()) >= 0;
}

QObject* BVMacTableRowAccessible::object() const
{
    return cell_.data();
}

QWindow* BVMacTableRowAccessible::window() const
{
    return table_ ? table_->QWidget::window()->windowHandle() : nullptr;
}

// Must agree with child and indexOfChild on the other side: the section in a grouped table, the
// table otherwise. A path whose section is gone gives a null parent when grouped.
QAccessibleInterface* BVMacTableRowAccessible::parent() const
{
    BVMacTableViewAccessible* owner = tableInterface();
    if (owner && owner->isGrouped())
        return owner->sectionInterface(path().section());
    return owner;
}

QString BVMacTableRowAccessible::text(QAccessible::Text type) const
{
    if (type != QAccessible::Name || !isValid())
        return QString();
    BVMacTableViewDataSource* source = table_->dataSource();
    return source ? source->accessibleTextForRowAtIndexPath(table_, path()) : QString();
}

QRect BVMacTableRowAccessible::rect() const
{
    if (!isValid())
        return QRect();
    const QRectF row = table_->rectForRowAtIndexPath(path());
    // Row rectangles are in content coordinates, so the scroll origin is taken off before mapping
    // to the screen: a row at 500 in a table scrolled to 450 starts 50 below the widget's top.
    const QPoint topLeft = table_->mapToGlobal((row.topLeft() - table_->boundsOrigin()).toPoint());
    return QRect(topLeft, row.size().toSize());
}

QAccessible::State BVMacTableRowAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.selectable = true;
    state.focusable = true;
    state.selected = isSelected();
    state.focused = cell_ && focusCell(table_) == cell_;
    state.offscreen = !cell_ || cell_->isHidden() || cell_->visibleRect().isEmpty();
    if (const auto checked = checkState()) {
        state.checkable = true;
        state.checked = *checked;
    }
    return state;
}

void* BVMacTableRowAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // In a board or a grid the row is an item of its section's group, not a table's cell.
    const BVMacTableViewAccessible* owner = tableInterface();
    if (type != QAccessible::TableCellInterface || (owner && owner->isGrouped()))
        return nullptr;
    return static_cast<QAccessibleTableCellInterface*>(this);
}

bool BVMacTableRowAccessible::isSelected() const
{
    return table_ && table_->allIndexPathsForSelectedRows().contains(path());
}

// Counts within the row's section when grouped and across the whole table otherwise, matching what
// indexOfChild of the respective parent returns.
int BVMacTableRowAccessible::rowIndex() const
{
    const BVMacTableViewAccessible* owner = tableInterface();
    if (owner && owner->isGrouped())
        return int(owner->shownPathsInSection(path().section()).indexOf(path()));
    return owner ? owner->indexOfPath(path()) : -1;
}

// ---- A section of a board or a grid ---------------------------------------------------------

BVMacTableViewAccessible* BVMacTableSectionAccessible::tableInterface() const
{
    return table_ ? dynamic_cast<BVMacTableViewAccessible*>(
               QAccessible::queryAccessibleInterface(table_.data()))
                  : nullptr;
}

// Needs the table to be grouped still and the section number to be in range. The other methods
// call this before using table_, which may be null by then.
bool BVMacTableSectionAccessible::isValid() const
{
    const BVMacTableViewAccessible* owner = tableInterface();
    return owner && owner->isGrouped() && section_ >= 0 && section_ < table_->numberOfSections();
}

QWindow* BVMacTableSectionAccessible::window() const
{
    return table_ ? table_->QWidget::window()->windowHandle() : nullptr;
}

QAccessibleInterface* BVMacTableSectionAccessible::parent() const
{
    return tableInterface();
}

int BVMacTableSectionAccessible::childCount() const
{
    const BVMacTableViewAccessible* owner = isValid() ? tableInterface() : nullptr;
    return owner ? int(owner->shownPathsInSection(section_).size()) : 0;
}

QAccessibleInterface* BVMacTableSectionAccessible::child(int index) const
{
    const BVMacTableViewAccessible* owner = isValid() ? tableInterface() : nullptr;
    if (!owner)
        return nullptr;
    const QList<BVIndexPath> paths = owner->shownPathsInSection(section_);
    return index >= 0 && index < paths.size() ? owner->rowInterface(paths.at(index)) : nullptr;
}

int BVMacTableSectionAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* row = dynamic_cast<const BVMacTableRowAccessible*>(child);
    const BVMacTableViewAccessible* owner = isValid() ? tableInterface() : nullptr;
    if (!row || !owner || row->tableView() != table_ || row->path().section() != section_)
        return -1;
    return int(owner->shownPathsInSection(section_).indexOf(row->path()));
}

QAccessibleInterface* BVMacTableSectionAccessible::childAt(int x, int y) const
{
    for (int i = 0; i < childCount(); ++i)
        if (QAccessibleInterface* row = child(i); row && row->rect().contains(x, y))
            return row;
    return nullptr;
}

QAccessibleInterface* BVMacTableSectionAccessible::focusChild() const
{
    BVMacTableViewCell* cell = table_ ? focusCell(table_) : nullptr;
    return cell && cell->indexPath().section() == section_ ? QAccessible::queryAccessibleInterface(cell)
                                                           : nullptr;
}

QString BVMacTableSectionAccessible::text(QAccessible::Text type) const
{
    if (type != QAccessible::Name || !isValid())
        return QString();
    // tableInterface can be used unchecked here because isValid has just found it non-null.
    return tableInterface()->sectionName(section_);
}

// The box around the section's shown rows, gaps included: two rows of 100 by 20, one right below
// the other, give 100 by 40. An invalid row adds nothing, since united ignores a null rectangle,
// and a section without rows has a null rectangle.
QRect BVMacTableSectionAccessible::rect() const
{
    QRect frame;
    for (int i = 0; i < childCount(); ++i)
        if (QAccessibleInterface* row = child(i))
            frame = frame.united(row->rect());
    return frame;
}

QAccessible::Role BVMacTableSectionAccessible::role() const
{
    const BVMacTableViewAccessible* owner = tableInterface();
    return owner && owner->sectionKind() == BVMacTableViewAccessible::Sections::Cells
        ? QAccessible::Cell
        : QAccessible::List;
}

QAccessible::State BVMacTableSectionAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.readOnly = true;
    return state;
}

void* BVMacTableSectionAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Asks role so that the cell interface and the Cell role appear together; in a board the
    // section is a list and has no position to report.
    if (type == QAccessible::TableCellInterface && role() == QAccessible::Cell)
        return static_cast<QAccessibleTableCellInterface*>(this);
    return nullptr;
}

// With rowIndex, the inverse of the table's cellAt: section 17 in 7 columns is column 17 % 7 = 3
// and row 17 / 7 = 2. sectionColumns is at least 1, so neither division can fail.
int BVMacTableSectionAccessible::columnIndex() const
{
    const BVMacTableViewAccessible* owner = tableInterface();
    return owner ? int(section_ % owner->sectionColumns()) : -1;
}

int BVMacTableSectionAccessible::rowIndex() const
{
    const BVMacTableViewAccessible* owner = tableInterface();
    return owner ? int(section_ / owner->sectionColumns()) : -1;
}

// ---- A row's check box -------------------------------------------------------------------

bool BVMacTableRowCheckAccessible::isValid() const
{
    // row_ needs no null check because the row deletes its box in its own destructor. The box is
    // valid while the row is valid and reports a check state.
    return row_->checkState().has_value();
}

QString BVMacTableRowCheckAccessible::text(QAccessible::Text type) const
{
    BVMacTableView* table = row_->tableView();
    // Order matters: isValid implies that the row still has its table, so table is not
    // dereferenced before that is known.
    if (type != QAccessible::Name || !isValid() || !table->dataSource())
        return QString();
    return table->dataSource()->accessibleCheckNameForRowAtIndexPath(table, row_->path());
}

// Gives the accessory view's place on screen when the cell shows one, else the whole row, so the
// box still has a position while its row has no cell.
QRect BVMacTableRowCheckAccessible::rect() const
{
    BVMacTableViewCell* cell = row_->cell();
    platform::View* accessory = cell ? cell->accessoryView() : nullptr;
    if (!accessory || !cell->hasVisibleAccessoryView())
        return row_->rect();
    return QRect(accessory->mapToGlobal(QPoint(0, 0)), accessory->size());
}

QAccessible::State BVMacTableRowCheckAccessible::state() const
{
    QAccessible::State state;
    const auto checked = row_->checkState();
    if (!checked) {
        state.invalid = true;
        return state;
    }
    state.checkable = true;
    state.checked = *checked;
    // Taken from the row, so the box counts as offscreen whenever its row does, even if the
    // accessory view alone is out of sight.
    state.offscreen = row_->state().offscreen;
    return state;
}

void* BVMacTableRowCheckAccessible::interface_cast(QAccessible::InterfaceType type)
{
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
}

QStringList BVMacTableRowCheckAccessible::actionNames() const
{
    return isValid() ? QStringList{toggleAction()} : QStringList();
}

// Sends the toggle through the table's accessory tap and changes no state here; the new value
// shows up when checkState next asks the data source. Other action names, and a box whose row is
// gone, are ignored.
void BVMacTableRowCheckAccessible::doAction(const QString& name)
{
    if (name == toggleAction() && isValid())
        row_->tableView()->accessoryButtonTappedForRowWithIndexPath(row_->path());
}

// Only names the key for clients to announce; nothing here handles the key press.
QStringList BVMacTableRowCheckAccessible::keyBindingsForAction(const QString& name) const
{
    return name == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList();
}
