// A stand-in for the table that owns a row cell: it answers the cell's questions from settable
// fields and records every request as one line ("next cell (0,3) extending", ...).
#pragma once

#include "toolkit/BVMacTableViewCell.h"

#include <QObject>
#include <QStringList>

// Tests set the fields, drive a cell and compare the log, whose lines stand in the order of the
// calls. Questions about selection and cursor movement, and those for draggable content, are
// answered without a line; the insert question and both menu requests are logged as well as
// answered.
class RecordingCellDelegate : public QObject, public BVMacTableViewCellDelegate {
public:
    // Section first, then row: row 3 of section 0 gives "(0,3)".
    static QString path(const BVIndexPath& p)
    {
        return QStringLiteral("(%1,%2)").arg(p.section()).arg(p.row());
    }
    // Reads the index path at the moment of the call, so a line shows where the cell was then,
    // even if it is given another path later.
    static QString path(const BVMacTableViewCell* cell) { return path(cell->indexPath()); }
    // The leading space lets callers append the result directly; without the flag nothing is added
    // and the line ends after the path.
    static QString extending(bool flag) { return flag ? QStringLiteral(" extending") : QString(); }

    bool tableViewAllowsMultipleSelections() override { return multipleSelections; }
    // Returns the field itself, so a change to the set shows through a reference obtained earlier.
    const QSet<BVIndexPath>& allIndexPathsForSelectedRows() override { return selected; }
    bool supportsLeftRightCursorMovement() override { return leftRight; }
    // Logged apart from the selection that follows, so a test can check that the announcement
    // comes first.
    void willSelectRowAtIndexPath(const BVIndexPath& p) override
    {
        log.append(QStringLiteral("will select ") + path(p));
    }
    void didSelectRowAtIndexPath(const BVIndexPath& p, int32_t mode) override
    {
        // The mode is written as its plain number, as in "select (0,3) mode 1". The second arg()
        // works on the result of the first, which is fine because a path contains no percent sign.
        log.append(QStringLiteral("select %1 mode %2").arg(path(p)).arg(mode));
    }
    void cellDidSelectAllRows(BVMacTableViewCell*) override
    {
        log.append(QStringLiteral("select all"));
    }
    void didDoubleClickRowAtIndexPath(const BVIndexPath& p) override
    {
        log.append(QStringLiteral("double click ") + path(p));
    }
    void accessoryButtonTappedForRowWithIndexPath(const BVIndexPath& p) override
    {
        log.append(QStringLiteral("accessory ") + path(p));
    }
    void accessoryButtonDoubleTappedForRowWithIndexPath(const BVIndexPath& p) override
    {
        log.append(QStringLiteral("accessory double ") + path(p));
    }
    void didAutoResizeControl(BVMacTableViewCell*, platform::View* control) override
    {
        // Only the height is recorded, so a change of width alone does not show in the log.
        log.append(QStringLiteral("resized to %1").arg(control->frame().height()));
    }
    void cellSchedulesCancelEditingPlaceholder(BVMacTableViewCell* c) override
    {
        log.append(QStringLiteral("cancel placeholder ") + path(c));
    }
    void didChangeValueForView(BVMacTableViewCell*, QObject* view) override
    {
        // The view arrives as a plain QObject. For anything but a text field, null included, the
        // cast gives null and the line is "changed " with nothing after the space.
        auto* field = dynamic_cast<platform::TextField*>(view);
        log.append(QStringLiteral("changed ") + (field ? field->stringValue() : QString()));
    }
    bool cellCanInlineInsert(BVMacTableViewCell*) override
    {
        // Logged before the answer, so a refused insert still leaves a trace.
        log.append(QStringLiteral("can insert?"));
        return canInsert;
    }
    void cellRequestsNextKeyViewByInsert(BVMacTableViewCell* c) override
    {
        log.append(QStringLiteral("insert after ") + path(c));
    }
    void cellRequestsPreviousKeyViewByInsert(BVMacTableViewCell* c) override
    {
        log.append(QStringLiteral("insert before ") + path(c));
    }
    void cellRequestsNextKeyView(BVMacTableViewCell* c) override
    {
        log.append(QStringLiteral("next key view ") + path(c));
    }
    void cellRequestsPreviousKeyView(BVMacTableViewCell* c) override
    {
        log.append(QStringLiteral("previous key view ") + path(c));
    }
    void cellDidDeleteRow(BVMacTableViewCell* c) override
    {
        log.append(QStringLiteral("delete ") + path(c));
    }
    // The flag appears only as a suffix: from row 3 of section 0 the line is "next cell (0,3)
    // extending" when it is set and "next cell (0,3)" otherwise. The path is that of the asking
    // cell, not of the target. The three methods below follow the same pattern.
    void cellRequestsNextCell(BVMacTableViewCell* c, bool e) override
    {
        log.append(QStringLiteral("next cell ") + path(c) + extending(e));
    }
    void cellRequestsPreviousCell(BVMacTableViewCell* c, bool e) override
    {
        log.append(QStringLiteral("previous cell ") + path(c) + extending(e));
    }
    void cellRequestsNextSection(BVMacTableViewCell* c, bool e) override
    {
        log.append(QStringLiteral("next section ") + path(c) + extending(e));
    }
    void cellRequestsPreviousSection(BVMacTableViewCell* c, bool e) override
    {
        log.append(QStringLiteral("previous section ") + path(c) + extending(e));
    }
    // This line and the one for moving up carry no path, so the log does not tell which cell
    // asked.
    void cellDidMoveSelectedRowsDown(BVMacTableViewCell*) override
    {
        log.append(QStringLiteral("move rows down"));
    }
    void cellDidMoveSelectedRowsUp(BVMacTableViewCell*) override
    {
        log.append(QStringLiteral("move rows up"));
    }
    void cellDidExitRow(BVMacTableViewCell*) override { log.append(QStringLiteral("exit")); }
    void cellDidInitiateDragging(BVMacTableViewCell*) override
    {
        log.append(QStringLiteral("drag"));
    }
    BVMacTableViewCell* dragableCellForRowAtIndexPath(BVMacTableViewCell*,
                                                      const BVIndexPath&) override
    {
        // No cell here and an empty text below: a drag gets no content from this delegate, and the
        // log shows just "drag" and "drag end".
        return nullptr;
    }
    QString dragableTextForRowAtIndexPath(BVMacTableViewCell*, const BVIndexPath&) override
    {
        return QString();
    }
    void cellDidEndDragging(BVMacTableViewCell*) override { log.append(QStringLiteral("drag end")); }
    std::shared_ptr<platform::Menu> contextMenuForCell(BVMacTableViewCell*) override
    {
        // The request is logged even when no menu is set and null is returned, so a test can tell
        // an unanswered request from one that was never made.
        log.append(QStringLiteral("row menu"));
        return rowMenu;
    }
    std::shared_ptr<platform::Menu> contextMenuForAccessoryViewOfCell(BVMacTableViewCell*) override
    {
        log.append(QStringLiteral("accessory menu"));
        return accessoryMenu;
    }

    // Nothing in this class clears the log. A test that checks one step at a time has to clear it
    // in between, or it compares the earlier lines too.
    QStringList log;
    bool multipleSelections = false;
    bool leftRight = false;
    // The only switch that starts out true: inserting is allowed unless a test forbids it.
    bool canInsert = true;
    QSet<BVIndexPath> selected;
    // Null until a test sets it. The pointer is shared, so the test can keep its own hold on the
    // menu it hands out.
    std::shared_ptr<platform::Menu> rowMenu;
    std::shared_ptr<platform::Menu> accessoryMenu;
};
