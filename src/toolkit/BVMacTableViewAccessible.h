// BVMacTableViewAccessible: what a screen reader sees of a table view: a list whose items are
// the table's rows, every row of the data source and not only the built cells (the table builds
// cells only near the visible part), each named as a person would say it by the data source.
// A board or a grid of days (see readSectionsAsGroups) reads its sections as lists or as the
// cells of a table of weeks (BVMacTableSectionAccessible), each holding its rows.
// BVMacTableRowAccessible is one row: the built cell's own interface while the row has a cell,
// else one made on demand and kept for the row.
#pragma once

#include "values/BVIndexPath.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>

class BVMacTableView;
class BVMacTableViewCell;

class BVMacTableViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit BVMacTableViewAccessible(BVMacTableView* table);
    ~BVMacTableViewAccessible() override;

    // Makes Qt's accessibility answer with these interfaces for every table view and its cells.
    // Idempotent; the table view's constructor calls it.
    static void install();

    // A board reads its sections as lists, a grid of days as the cells of a table `columns`
    // wide (a week's seven days); each group is named by `name` ("Today, 2 tasks") and holds
    // its rows. Without this a table reads as one list of every row.
    enum class Sections { Lists, Cells };
    static void readSectionsAsGroups(BVMacTableView* table, Sections kind, int columns,
                                     std::function<QString(int64_t section)> name);

    // Whether a screen reader (or a test's observer) listens for events.
    static bool isListening();
    // Sends an event to the screen reader and the test's observer.
    static void post(QAccessibleEvent* event);
    // Tests see every posted event; an empty observer ends that.
    static void setEventObserverForTesting(std::function<void(QAccessibleEvent*)> observer);

    BVMacTableView* table() const;
    // Whether the sections are groups of their own (see readSectionsAsGroups); their kind,
    // columns and names.
    bool isGrouped() const;
    Sections sectionKind() const;
    int sectionColumns() const;
    QString sectionName(int64_t section) const;
    // The rows shown, in section and row order: every row, or only those of the table's filter.
    int shownRowCount() const;
    // The table interface's rows: the rows shown, or a grid's weeks.
    int rowCount() const override;
    // The row's path at a list index; none out of range.
    std::optional<BVIndexPath> pathAtIndex(int index) const;
    // The list index of a row shown; -1 for none.
    int indexOfPath(const BVIndexPath& path) const;
    // The row's interface (its cell's while built); null for a row not shown.
    QAccessibleInterface* rowInterface(const BVIndexPath& path) const;
    // The paths of the rows shown in one section, in order.
    QList<BVIndexPath> shownPathsInSection(int64_t section) const;
    // A section's group; null out of range or for a plain table.
    QAccessibleInterface* sectionInterface(int64_t section) const;

    // QAccessibleInterface.
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableInterface: one column of rows.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override { return int(selectedRows().size()); }
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int) const override { return QString(); }
    int columnCount() const override;
    QString rowDescription(int) const override { return QString(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    // The rows of the filter in order; none without a filter.
    std::optional<QList<BVIndexPath>> filteredPaths() const;

    // Rows without a cell, by path; their interfaces belong to Qt's registry.
    mutable QHash<BVIndexPath, QAccessible::Id> unbuiltRows_;
    // Section groups, by section; theirs too.
    mutable QHash<int64_t, QAccessible::Id> sections_;
};

// One section of a board (a list of its rows) or of a grid of days (a cell at its week and
// weekday, holding its rows), named by the data source.
class BVMacTableSectionAccessible : public QAccessibleInterface,
                                    public QAccessibleTableCellInterface {
public:
    BVMacTableSectionAccessible(BVMacTableView* table, int64_t section)
        : table_(table)
        , section_(section)
    {
    }

    int64_t section() const { return section_; }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation) const override
    {
        return {};
    }
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text, const QString&) override {}
    // The rows' frames together; empty for a section without rows.
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableCellInterface (a grid's day).
    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override;
    int rowIndex() const override;
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    BVMacTableViewAccessible* tableInterface() const;

    QPointer<BVMacTableView> table_;
    int64_t section_;
};

class BVMacTableRowCheckAccessible;

class BVMacTableRowAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // The row of a built cell (`cell` not null, its path followed as it moves) or the row at
    // `path` without a cell.
    BVMacTableRowAccessible(BVMacTableView* table, BVMacTableViewCell* cell,
                            const BVIndexPath& path = BVIndexPath());
    ~BVMacTableRowAccessible() override;

    BVIndexPath path() const;

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation) const override
    {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    // The row's check box (when the data source gives one) is its one child.
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableCellInterface.
    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override;
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    BVMacTableView* tableView() const { return table_; }
    BVMacTableViewCell* cell() const { return cell_; }
    // Whether the row has a check box, and its state.
    std::optional<bool> checkState() const;

private:
    BVMacTableViewAccessible* tableInterface() const;

    QPointer<BVMacTableView> table_;
    QPointer<BVMacTableViewCell> cell_;
    bool hasCell_;
    BVIndexPath path_;
    // The check box's interface once asked for; it belongs to Qt's registry.
    mutable QAccessible::Id check_ = 0;
};

// A row's check box: checked as the data source says; toggling it taps the row's accessory.
class BVMacTableRowCheckAccessible : public QAccessibleInterface,
                                     public QAccessibleActionInterface {
public:
    explicit BVMacTableRowCheckAccessible(BVMacTableRowAccessible* row) : row_(row) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return row_->window(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation) const override
    {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return row_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleActionInterface.
    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString& name) const override;

private:
    // Deletes this interface.
    BVMacTableRowAccessible* row_;
};
