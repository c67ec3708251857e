// BVMacTableViewCellDelegate: what a table row cell asks of and reports to its table. The table
// view is the only implementer; every call is required.
#pragma once

#include "platform/Menu.h"
#include "values/BVIndexPath.h"

#include <QSet>

#include <cstdint>
#include <memory>

class BVMacTableViewCell;
namespace platform {
class View;
}

class BVMacTableViewCellDelegate {
public:
    virtual ~BVMacTableViewCellDelegate() = default;

    // Selection state and requests.
    virtual bool tableViewAllowsMultipleSelections() = 0;
    // The table's own set of selected rows (not a copy).
    virtual const QSet<BVIndexPath>& allIndexPathsForSelectedRows() = 0;
    virtual bool supportsLeftRightCursorMovement() = 0;
    virtual void willSelectRowAtIndexPath(const BVIndexPath& path) = 0;
    // Modes: 0 only this row, 1 add it, 2 remove it, 3 the range from the anchor to it.
    virtual void didSelectRowAtIndexPath(const BVIndexPath& path, int32_t selectionMode) = 0;
    virtual void cellDidSelectAllRows(BVMacTableViewCell* cell) = 0;
    virtual void didDoubleClickRowAtIndexPath(const BVIndexPath& path) = 0;
    virtual void accessoryButtonTappedForRowWithIndexPath(const BVIndexPath& path) = 0;
    virtual void accessoryButtonDoubleTappedForRowWithIndexPath(const BVIndexPath& path) = 0;

    // Editing.
    // A control of the cell changed its own height (a growing text).
    virtual void didAutoResizeControl(BVMacTableViewCell* cell, platform::View* control) = 0;
    virtual void cellSchedulesCancelEditingPlaceholder(BVMacTableViewCell* cell) = 0;
    virtual void didChangeValueForView(BVMacTableViewCell* cell, QObject* view) = 0;
    virtual bool cellCanInlineInsert(BVMacTableViewCell* cell) = 0;
    virtual void cellRequestsNextKeyViewByInsert(BVMacTableViewCell* cell) = 0;
    virtual void cellRequestsPreviousKeyViewByInsert(BVMacTableViewCell* cell) = 0;
    virtual void cellRequestsNextKeyView(BVMacTableViewCell* cell) = 0;
    virtual void cellRequestsPreviousKeyView(BVMacTableViewCell* cell) = 0;
    virtual void cellDidDeleteRow(BVMacTableViewCell* cell) = 0;

    // Keyboard navigation and moves.
    virtual void cellRequestsNextCell(BVMacTableViewCell* cell, bool extendingSelection) = 0;
    virtual void cellRequestsPreviousCell(BVMacTableViewCell* cell, bool extendingSelection) = 0;
    virtual void cellRequestsNextSection(BVMacTableViewCell* cell, bool extendingSelection) = 0;
    virtual void cellRequestsPreviousSection(BVMacTableViewCell* cell,
                                             bool extendingSelection) = 0;
    virtual void cellDidMoveSelectedRowsDown(BVMacTableViewCell* cell) = 0;
    virtual void cellDidMoveSelectedRowsUp(BVMacTableViewCell* cell) = 0;
    virtual void cellDidExitRow(BVMacTableViewCell* cell) = 0;

    // Dragging rows.
    virtual void cellDidInitiateDragging(BVMacTableViewCell* cell) = 0;
    // The built cell at the path; null when none.
    virtual BVMacTableViewCell* dragableCellForRowAtIndexPath(BVMacTableViewCell* cell,
                                                              const BVIndexPath& path) = 0;
    virtual QString dragableTextForRowAtIndexPath(BVMacTableViewCell* cell,
                                                  const BVIndexPath& path) = 0;
    virtual void cellDidEndDragging(BVMacTableViewCell* cell) = 0;

    // Context menus; null for none.
    virtual std::shared_ptr<platform::Menu> contextMenuForCell(BVMacTableViewCell* cell) = 0;
    virtual std::shared_ptr<platform::Menu> contextMenuForAccessoryViewOfCell(
        BVMacTableViewCell* cell) = 0;
};
