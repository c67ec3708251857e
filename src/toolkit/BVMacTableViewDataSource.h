// BVMacTableViewDataSource: what a table view asks of the owner of its rows. The first four
// operations are required; implementedDataSourceOperations() says which optional ones exist,
// since the table behaves differently when one is absent.
#pragma once

#include "values/BVIndexPath.h"

#include <QString>

#include <cstdint>
#include <optional>

class BVMacTableView;
class BVMacTableViewCell;

class BVMacTableViewDataSource {
public:
    // The optional operations, as bits of implementedDataSourceOperations().
    enum Optional : uint32_t {
        CanEditRow = 1u << 0,
        CommitEditingStyle = 1u << 1,
        CanMoveRow = 1u << 2,
        MoveRow = 1u << 3,
        BeginMovingRows = 1u << 4,
        CommitMovingRows = 1u << 5,
        PlaceholderIndexPathForAppending = 1u << 6,
        PlaceholderCellForRow = 1u << 7,
        CanInlineInsertRow = 1u << 8,
        CanInlineEditRow = 1u << 9,
    };
    // Editing styles of commitEditingStyle.
    static constexpr int32_t EditingStyleDelete = 1;
    static constexpr int32_t EditingStyleInsert = 2;
    static constexpr int32_t EditingStyleEdit = 3;

    virtual ~BVMacTableViewDataSource() = default;

    // Builds or rebuilds one row: `reusableCell` is the row's own cell when it is built, else a
    // pooled cell already re-addressed and reset, else null. Answers that cell configured, or a
    // new one (the table owns it); null leaves the row without a cell.
    virtual BVMacTableViewCell* cellForRowAtIndexPath(BVMacTableView* table,
                                                      const BVIndexPath& path,
                                                      BVMacTableViewCell* reusableCell) = 0;
    virtual int64_t numberOfSectionsInTableView(BVMacTableView* table) = 0;
    // Null: the section has no header.
    virtual QString titleForHeaderInSection(BVMacTableView* table, int64_t section) = 0;
    virtual int64_t numberOfRowsInSection(BVMacTableView* table, int64_t section) = 0;

    // The bits of Optional for the operations below that this data source implements.
    virtual uint32_t implementedDataSourceOperations() const { return 0; }
    virtual bool canEditRowAtIndexPath(BVMacTableView*, const BVIndexPath&) { return false; }
    virtual void commitEditingStyle(BVMacTableView*, int32_t, const BVIndexPath&) {}
    // A deletion of the rows, given from the last to the first: commitEditingStyle with the
    // delete style for each in that order, while the table lives and this is its data source.
    // A data source may wrap the run (to do once what each row would do again).
    virtual void commitDeletingRowsAtIndexPaths(BVMacTableView* table,
                                                const QList<BVIndexPath>& lastFirst);
    virtual bool canMoveRowAtIndexPath(BVMacTableView*, const BVIndexPath&) { return false; }
    virtual void moveRowAtIndexPath(BVMacTableView*, const BVIndexPath&, const BVIndexPath&) {}
    virtual void beginMovingRowsInTableView(BVMacTableView*) {}
    virtual void commitMovingRowsInTableView(BVMacTableView*) {}
    virtual std::optional<BVIndexPath> placeholderIndexPathForAppendingToSection(BVMacTableView*,
                                                                                 int64_t)
    {
        return std::nullopt;
    }
    virtual BVMacTableViewCell* placeholderCellForRowAtIndexPath(BVMacTableView*,
                                                                 const BVIndexPath&)
    {
        return nullptr;
    }
    virtual bool canInlineInsertRowAtIndexPath(BVMacTableView*, const BVIndexPath&)
    {
        return false;
    }
    virtual bool canInlineEditRowAtIndexPath(BVMacTableView*, const BVIndexPath&)
    {
        return false;
    }
    // What a screen reader says for the row, as a person would read it ("Buy milk, due tomorrow,
    // high priority, flagged, not done"); a null string when the row has no such text. Asked for
    // rows with and without a built cell.
    virtual QString accessibleTextForRowAtIndexPath(BVMacTableView*, const BVIndexPath&)
    {
        return QString();
    }
    // The row's check box for a screen reader (a task's completion): whether it is checked;
    // none when the row has no check box. Its toggle does what Space on the row does (the
    // accessory view's tap).
    virtual std::optional<bool> accessibleCheckStateForRowAtIndexPath(BVMacTableView*,
                                                                      const BVIndexPath&)
    {
        return std::nullopt;
    }
    // The check box's name ("Done").
    virtual QString accessibleCheckNameForRowAtIndexPath(BVMacTableView*, const BVIndexPath&)
    {
        return QString();
    }
};
