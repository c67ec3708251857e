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
    for (; widget; widget = widget->parentWidget())
        if (widget->parentWidget() == table)
            return qobject_cast<BVMacTableViewCell*>(widget);
    return nullptr;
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
}

void BVMacTableViewAccessible::install()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(factory); });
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

int BVMacTableViewAccessible::rowCount() const
{
    if (const auto paths = filteredPaths())
        return int(paths->size());
    int64_t count = 0;
    for (int64_t section = 0; section < table()->numberOfSections(); ++section)
        count += table()->numberOfRowsInSection(section);
    return int(std::min<int64_t>(count, std::numeric_limits<int>::max()));
}

std::optional<BVIndexPath> BVMacTableViewAccessible::pathAtIndex(int index) const
{
    if (index < 0)
        return std::nullopt;
    if (const auto paths = filteredPaths())
        return index < paths->size() ? std::optional(paths->at(index)) : std::nullopt;
    int64_t rest = index;
    for (int64_t section = 0; section < table()->numberOfSections(); ++section) {
        const int64_t rows = table()->numberOfRowsInSection(section);
        if (rest < rows)
            return BVIndexPath(section, rest);
        rest -= rows;
    }
    return std::nullopt;
}

int BVMacTableViewAccessible::indexOfPath(const BVIndexPath& path) const
{
    if (const auto paths = filteredPaths())
        return int(paths->indexOf(path));
    if (path.section() < 0 || path.section() >= table()->numberOfSections() || path.row() < 0
        || path.row() >= table()->numberOfRowsInSection(path.section()))
        return -1;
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

QAccessibleInterface* BVMacTableViewAccessible::child(int index) const
{
    const auto path = pathAtIndex(index);
    if (!path)
        return nullptr;
    BVMacTableViewCell* cell = table()->cellForRowAtIndexPath(*path);
    if (cell && !cell->isHidden())
        return QAccessible::queryAccessibleInterface(cell);
    if (const auto known = unbuiltRows_.constFind(*path); known != unbuiltRows_.cend())
        if (QAccessibleInterface* row = QAccessible::accessibleInterface(*known))
            return row;
    auto* row = new BVMacTableRowAccessible(table(), nullptr, *path);
    unbuiltRows_.insert(*path, QAccessible::registerAccessibleInterface(row));
    return row;
}

int BVMacTableViewAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* row = dynamic_cast<const BVMacTableRowAccessible*>(child);
    return row && row->parent() == this ? indexOfPath(row->path()) : -1;
}

QAccessibleInterface* BVMacTableViewAccessible::childAt(int x, int y) const
{
    const QPointF local = QPointF(table()->mapFromGlobal(QPoint(x, y))) + table()->boundsOrigin();
    const auto path = table()->indexPathForRowAtPoint(local);
    return path ? child(indexOfPath(*path)) : nullptr;
}

QAccessibleInterface* BVMacTableViewAccessible::focusChild() const
{
    BVMacTableViewCell* cell = focusCell(table());
    return cell ? QAccessible::queryAccessibleInterface(cell) : nullptr;
}

void* BVMacTableViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* BVMacTableViewAccessible::cellAt(int row, int column) const
{
    return column == 0 ? child(row) : nullptr;
}

QList<QAccessibleInterface*> BVMacTableViewAccessible::selectedCells() const
{
    QList<QAccessibleInterface*> cells;
    for (const int row : selectedRows())
        if (QAccessibleInterface* cell = child(row))
            cells << cell;
    return cells;
}

QList<int> BVMacTableViewAccessible::selectedRows() const
{
    QList<int> rows;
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
    const auto path = pathAtIndex(row);
    return path && table()->allIndexPathsForSelectedRows().contains(*path);
}

bool BVMacTableViewAccessible::selectRow(int row)
{
    const auto path = pathAtIndex(row);
    if (!path)
        return false;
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

BVMacTableRowAccessible::~BVMacTableRowAccessible()
{
    if (check_ && QAccessible::accessibleInterface(check_))
        QAccessible::deleteAccessibleInterface(check_);
}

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

int BVMacTableRowAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    return child && check_ && child == QAccessible::accessibleInterface(check_) ? 0 : -1;
}

QAccessibleInterface* BVMacTableRowAccessible::childAt(int x, int y) const
{
    QAccessibleInterface* check = child(0);
    return check && check->rect().contains(x, y) ? check : nullptr;
}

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

QAccessibleInterface* BVMacTableRowAccessible::parent() const
{
    return tableInterface();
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
    return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this)
                                                   : nullptr;
}

bool BVMacTableRowAccessible::isSelected() const
{
    return table_ && table_->allIndexPathsForSelectedRows().contains(path());
}

int BVMacTableRowAccessible::rowIndex() const
{
    const BVMacTableViewAccessible* owner = tableInterface();
    return owner ? owner->indexOfPath(path()) : -1;
}

// ---- A row's check box -------------------------------------------------------------------

bool BVMacTableRowCheckAccessible::isValid() const
{
    return row_->checkState().has_value();
}

QString BVMacTableRowCheckAccessible::text(QAccessible::Text type) const
{
    BVMacTableView* table = row_->tableView();
    if (type != QAccessible::Name || !isValid() || !table->dataSource())
        return QString();
    return table->dataSource()->accessibleCheckNameForRowAtIndexPath(table, row_->path());
}

QRect BVMacTableRowCheckAccessible::rect() const
{
    BVMacTableViewCell* cell = row_->cell();
    platform::View* accessory = cell ? cell->accessoryView() : nullptr;
    if (!accessory || accessory->isHidden())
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

void BVMacTableRowCheckAccessible::doAction(const QString& name)
{
    if (name == toggleAction() && isValid())
        row_->tableView()->accessoryButtonTappedForRowWithIndexPath(row_->path());
}

QStringList BVMacTableRowCheckAccessible::keyBindingsForAction(const QString& name) const
{
    return name == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList();
}
