// A table view in a scroll view of a real window, fed by a recording data source that is also
// its delegate: sections of labelled rows, every cell request logged with what the table handed
// back ("cell (0,3) pooled"), and the delegate's calls logged too.
#pragma once

#include "EventLoop.h"
#include "LogCapture.h"
#include "core/Log.h"
#include "platform/ScrollView.h"
#include "platform/Window.h"
#include "toolkit/BVMacTableView.h"
#include "toolkit/BVMacTextField.h"

#include "gui/MouseEvents.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

// LabelCell keeps a pointer to its source, while the source creates LabelCells. The cell's members
// that look inside the source are therefore defined below both classes.
class RecordingSource;

// A row of one label; a pooled cell remembers that the table reset it.
class LabelCell : public BVMacTableViewCell {
public:
    LabelCell(const BVIndexPath& path, RecordingSource* source);
    // The flag set here is what cellForRowAtIndexPath later reads to tell a pooled cell from one
    // that was handed back without a reset.
    void prepareForReuse() override
    {
        BVMacTableViewCell::prepareForReuse();
        wasReset = true;
    }
    // Leaves 4 free on each side: a width of 100 gives a label of 92. Below 8 the label gets width
    // 0, not a negative one.
    void layoutContentView(const QRectF& rect) override
    {
        label->setFrame(QRectF(4, 0, std::max(0.0, rect.width() - 8), rect.height()));
    }
    double rowHeightForContentWidth(double width) override;

    BVMacTextField* label;
    // Not owned; the source has to outlive its cells.
    RecordingSource* source;
    bool wasReset = false;
};

// Serves the table as data source and delegate at once. A test fills the public fields, then
// drives the table; the callbacks answer from those fields and many append a line to the log, so
// the log shows what the table asked and in which order. The fields are read afresh at each call,
// so a change takes effect the next time the table asks.
class RecordingSource : public QObject,
                        public BVMacTableViewDataSource,
                        public BVMacTableViewDelegate {
public:
    // Section first, then row, as in "(0,3)"; the log lines and the row texts are built from it.
    static QString at(const BVIndexPath& p)
    {
        return QStringLiteral("(%1,%2)").arg(p.section()).arg(p.row());
    }

    // Logs the request before it decides on a cell, so a request refused through noCellAt shows up
    // too. "none" means that no LabelCell came along, "pooled" one that was reset since its last
    // use, "own" one that was not. A reusable cell is filled again; a new one is made only when
    // there is none.
    BVMacTableViewCell* cellForRowAtIndexPath(BVMacTableView*, const BVIndexPath& path,
                                              BVMacTableViewCell* reusable) override
    {
        auto* cell = dynamic_cast<LabelCell*>(reusable);
        QString handed = QStringLiteral("none");
        if (cell)
            handed = cell->wasReset ? QStringLiteral("pooled") : QStringLiteral("own");
        log.append(QStringLiteral("cell ") + at(path) + QLatin1Char(' ') + handed);
        if (noCellAt.contains(path))
            return nullptr;
        if (!cell) {
            cell = new LabelCell(path, this);
            ++created;
        }
        // Without this a cell once pooled would be logged as "pooled" at every later request.
        cell->wasReset = false;
        cell->label->setStringValue(QStringLiteral("Row ") + at(path));
        return cell;
    }
    int64_t numberOfSectionsInTableView(BVMacTableView*) override { return int64_t(rows.size()); }
    // Sections beyond the end of the list get a null title, so a test may give fewer titles than
    // sections.
    QString titleForHeaderInSection(BVMacTableView*, int64_t section) override
    {
        return titles.value(section);
    }
    // at() throws for a section that does not exist, so a wrong section number does not pass
    // unnoticed.
    int64_t numberOfRowsInSection(BVMacTableView*, int64_t section) override
    {
        return rows.at(size_t(section));
    }
    uint32_t implementedDataSourceOperations() const override { return optional; }
    // The row count changes before the table is told of a deletion, because the table can ask for
    // the new count while it deletes. With rows {3}, deleting (0,1) leaves {2}. An insertion only
    // raises the count here; the table is not told. With applyDeletes off, a deletion is logged
    // and nothing else happens.
    void commitEditingStyle(BVMacTableView* table, int32_t style,
                            const BVIndexPath& path) override
    {
        log.append(QStringLiteral("commit %1 ").arg(style) + at(path));
        // Deletions are applied as a model would: the row goes.
        if (style == EditingStyleDelete && applyDeletes) {
            --rows[size_t(path.section())];
            table->deleteRowsAtIndexPaths({path});
        } else if (style == EditingStyleInsert) {
            ++rows[size_t(path.section())];
        }
    }
    BVMacTableViewCell* placeholderCellForRowAtIndexPath(BVMacTableView*,
                                                         const BVIndexPath& path) override;
    bool canInlineInsertRowAtIndexPath(BVMacTableView*, const BVIndexPath& path) override
    {
        log.append(QStringLiteral("can insert? ") + at(path));
        return canInsert;
    }
    bool canInlineEditRowAtIndexPath(BVMacTableView*, const BVIndexPath&) override
    {
        return true;
    }
    // Only logged: the counts in rows stay as they are.
    void moveRowAtIndexPath(BVMacTableView*, const BVIndexPath& from,
                            const BVIndexPath& to) override
    {
        log.append(QStringLiteral("move ") + at(from) + QStringLiteral(" to ") + at(to));
    }
    void beginMovingRowsInTableView(BVMacTableView*) override
    {
        log.append(QStringLiteral("begin moving"));
    }
    void commitMovingRowsInTableView(BVMacTableView*) override
    {
        log.append(QStringLiteral("commit moving"));
    }

    // Tells the table which delegate calls to make. A fixed set is on offer in every case; the
    // rest follows the fields, so they should be set before the table asks.
    uint32_t implementedDelegateOperations() const override
    {
        uint32_t operations = DidSelectRow | DidExitTableView | ContextMenuForRow
                              | ContextMenuForAccessoryView | DidDoubleClickRow
                              | AccessoryButtonTapped;
        // Asks whether a height was given, not whether it is nonzero: a height of 0 is on offer
        // too.
        if (headerHeight)
            operations |= HeightForHeader;
        // Move targets belong to moving rows, so they are offered only when the data source's own
        // MoveRow operation is.
        if (optional & MoveRow)
            operations |= TargetIndexPathForMove;
        return operations | dragOperations;
    }
    double heightForHeaderInSection(BVMacTableView*, int64_t) override
    {
        return headerHeight.value_or(-1);
    }
    void didSelectRowAtIndexPath(BVMacTableView*, const BVIndexPath& path) override
    {
        log.append(QStringLiteral("did select ") + at(path));
    }
    void didDoubleClickRowAtIndexPath(BVMacTableView*, const BVIndexPath& path) override
    {
        log.append(QStringLiteral("double click ") + at(path));
    }
    void accessoryButtonTappedForRowWithIndexPath(BVMacTableView*, const BVIndexPath& path) override
    {
        log.append(QStringLiteral("accessory ") + at(path));
    }
    void didExitTableView(BVMacTableView*) override { log.append(QStringLiteral("exit")); }
    // Shares its set with canMoveRowAtIndexPath: a row listed in unmovable can be neither moved
    // nor edited.
    bool canEditRowAtIndexPath(BVMacTableView*, const BVIndexPath& path) override
    {
        return !unmovable.contains(path);
    }
    bool canMoveRowAtIndexPath(BVMacTableView*, const BVIndexPath& path) override
    {
        return !unmovable.contains(path);
    }
    // The result of moveTarget is passed on unchanged, including no path at all; without the
    // function the proposal stands.
    std::optional<BVIndexPath> targetIndexPathForMoveFromRowAtIndexPath(
        BVMacTableView* table, const BVIndexPath& from, const BVIndexPath& proposed) override
    {
        if (moveTarget)
            return moveTarget(table, from, proposed);
        return proposed;
    }
    bool tableViewAllowsStartDrag(BVMacTableView*) override { return true; }
    QString dragableTextForRowAtIndexPath(BVMacTableView*, const BVIndexPath& path) override
    {
        return QStringLiteral("Row ") + at(path);
    }
    QString accessibleTextForRowAtIndexPath(BVMacTableView*, const BVIndexPath& path) override
    {
        return QStringLiteral("Row ") + at(path);
    }
    // Rows have check boxes when `checkBoxes` is on, checked for the rows of `checked`.
    std::optional<bool> accessibleCheckStateForRowAtIndexPath(BVMacTableView*,
                                                              const BVIndexPath& path) override
    {
        // No value means that the row has no check box; false means that it has one which is not
        // checked.
        return checkBoxes ? std::optional(checked.contains(path)) : std::nullopt;
    }
    QString accessibleCheckNameForRowAtIndexPath(BVMacTableView*, const BVIndexPath&) override
    {
        return QStringLiteral("Done");
    }
    bool checkBoxes = false;
    QSet<BVIndexPath> checked;
    // The "will" calls for rows, texts and URLs answer with acceptDrops, and the matching "did"
    // calls return true. With acceptDrops off, a "did drop" line in the log shows that the table
    // went on after a refusal.
    bool willDropSourceIndexPaths(BVMacTableView*, const QList<BVIndexPath>& paths,
                                  BVMacTableView* from, const BVIndexPath& on) override
    {
        log.append(QStringLiteral("will drop rows ") + list(paths) + QStringLiteral(" from ")
                   + from->debugName() + QStringLiteral(" on ") + at(on));
        return acceptDrops;
    }
    bool didDropSourceIndexPaths(BVMacTableView*, const QList<BVIndexPath>& paths,
                                 BVMacTableView* from, const BVIndexPath& on) override
    {
        log.append(QStringLiteral("did drop rows ") + list(paths) + QStringLiteral(" from ")
                   + from->debugName() + QStringLiteral(" on ") + at(on));
        return true;
    }
    bool willDropTexts(BVMacTableView*, const QStringList& texts, const BVIndexPath& on) override
    {
        log.append(QStringLiteral("will drop texts ") + texts.join('|') + QStringLiteral(" on ")
                   + at(on));
        return acceptDrops;
    }
    bool didDropTexts(BVMacTableView*, const QStringList& texts, const BVIndexPath& on) override
    {
        log.append(QStringLiteral("did drop texts ") + texts.join('|') + QStringLiteral(" on ")
                   + at(on));
        return true;
    }
    bool willDropURL(BVMacTableView*, const QUrl& url, const QString& name,
                     const BVIndexPath& on) override
    {
        // A null name is written as "(none)", so the log shows that no name came with the URL.
        log.append(QStringLiteral("will drop url ") + url.toString() + QStringLiteral(" named ")
                   + (name.isNull() ? QStringLiteral("(none)") : name) + QStringLiteral(" on ")
                   + at(on));
        return acceptDrops;
    }
    bool didDropURL(BVMacTableView*, const QUrl& url, const QString& name,
                    const BVIndexPath& on) override
    {
        log.append(QStringLiteral("did drop url ") + url.toString() + QStringLiteral(" named ")
                   + (name.isNull() ? QStringLiteral("(none)") : name) + QStringLiteral(" on ")
                   + at(on));
        return true;
    }
    // Joins the paths with nothing between them: two rows read "(0,1)(0,2)".
    static QString list(const QList<BVIndexPath>& paths)
    {
        QStringList parts;
        for (const BVIndexPath& path : paths)
            parts.append(at(path));
        return parts.join(QString());
    }
    std::shared_ptr<platform::Menu> contextMenuForRowAtIndexPath(BVMacTableView*,
                                                                 const BVIndexPath&) override
    {
        return std::make_shared<platform::Menu>();
    }
    std::shared_ptr<platform::Menu> contextMenuForAccessoryViewOfRowAtIndexPath(
        BVMacTableView*, const BVIndexPath&) override
    {
        return std::make_shared<platform::Menu>();
    }

    // One entry for each section, holding its number of rows: {2, 3} is two sections with five
    // rows in all.
    std::vector<int64_t> rows;
    QStringList titles;
    std::optional<double> headerHeight;
    // Rows for which the data source returns null instead of a cell.
    QList<BVIndexPath> noCellAt;
    // The rows' height for a content width; none: the table's row height.
    std::function<double(double)> heightForWidth;
    // The bits of the optional data source operations on offer; MoveRow here also switches on the
    // delegate's move targets.
    uint32_t optional = 0;
    bool applyDeletes = true;
    // Drag and drop: the delegate's drag and drop operations on offer, whether it takes drops,
    // its targets for moved rows (the proposal without one) and the rows it will not move.
    uint32_t dragOperations = 0;
    bool acceptDrops = true;
    std::function<std::optional<BVIndexPath>(BVMacTableView*, const BVIndexPath&,
                                             const BVIndexPath&)>
        moveTarget;
    QSet<BVIndexPath> unmovable;
    bool canInsert = true;
    // Counts every measurement, repeats included, while measuredRows holds each row once.
    // Measuring one row twice gives 2 here and one entry there.
    int64_t measured = 0;
    QSet<BVIndexPath> measuredRows; // the rows whose cells measured themselves
    // Counts the cells made in cellForRowAtIndexPath; placeholder cells are left out.
    int64_t created = 0;
    QStringList log;
};

inline LabelCell::LabelCell(const BVIndexPath& path, RecordingSource* owner)
    : BVMacTableViewCell(path)
    , source(owner)
{
    label = createLabelView();
    contentView()->addSubview(label);
    // The label is edited in place: a double click or Return on the row makes it editable.
    addActivatableField(label);
    // The label is both the first and the last key view, as it is the cell's only field.
    setFirstKeyView(label);
    setLastKeyView(label);
}

// Makes a new cell at each call, with an empty label, and does not touch the count of created
// cells.
inline BVMacTableViewCell* RecordingSource::placeholderCellForRowAtIndexPath(BVMacTableView*,
                                                                           const BVIndexPath& path)
{
    log.append(QStringLiteral("placeholder ") + at(path));
    auto* cell = new LabelCell(path, this);
    cell->label->setStringValue(QString());
    return cell;
}

// Without heightForWidth it returns -1, which leaves the row at the table's height, and counts
// nothing. Otherwise the row is recorded first and the function then gives the height.
inline double LabelCell::rowHeightForContentWidth(double width)
{
    if (!source->heightForWidth)
        return -1;
    ++source->measured;
    source->measuredRows.insert(indexPath());
    return source->heightForWidth(width);
}

// Wires source, table, scroll view and window together but loads nothing, so a test can still set
// the source's fields before it calls load(). The source is declared before the window and so is
// destroyed after it, which keeps it alive while the window goes away.
struct TableFixture {
    explicit TableFixture(const std::vector<int64_t>& rows)
        : window(QSizeF(300, 440))
    {
        source.rows = rows;
        scrollView = new platform::ScrollView(QRectF(0, 0, 300, 440));
        scrollView->setHasVerticalScroller(true);
        scrollView->setAutohidesScrollers(true);
        window.contentView()->addSubview(scrollView);
        table = new BVMacTableView(QRectF(0, 0, 300, 440));
        scrollView->setDocumentView(table);
        table->setDataSource(&source);
        table->setDelegate(&source);
    }
    void load() { table->reloadData(); }
    // Shows the window and waits until it is on screen; false when it never got there.
    bool showOnScreen()
    {
        window.show();
        // The window handle can still be null right after show(), so it is checked before it is
        // asked whether it is exposed.
        return runEventLoopUntil(
            [&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
    }
    // Clicks the row's cell (building it when needed).
    void click(const BVIndexPath& path, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        BVMacTableViewCell* cell = table->builtCellForRowAtIndexPath(path);
        // A failed assertion leaves click() only; the calling test runs on.
        ASSERT_NE(cell, nullptr);
        // Each click is stamped 1000 later than the one before in this fixture.
        sendClick(cell, QPointF(10, 10), timestamp += 1000, modifiers);
    }
    // A key press through the window, which routes it to its first responder.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = QString())
    {
        // Sends the press alone, with no release. sendEvent delivers it before it returns, so the
        // effects can be checked right away.
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(&window, &press);
    }
    // What the delegate heard (the cell requests left out).
    QStringList delegateLog() const
    {
        // Works on a copy, so source.log keeps its cell lines. Lines such as "commit" and
        // "placeholder", which come from the data source side, stay in the result.
        QStringList lines = source.log;
        lines.removeIf([](const QString& line) { return line.startsWith(QLatin1String("cell")); });
        return lines;
    }

    RecordingSource source;
    platform::Window window;
    platform::ScrollView* scrollView;
    BVMacTableView* table;
    // Clicks of one fixture never count as repeats of another's.
    uint64_t timestamp = nextTimestamp += 1000000;
    // Shared by all fixtures of the process. The first one starts at 1000000 and the next at
    // 2000000, so their click times stay apart for up to a thousand clicks each.
    static inline uint64_t nextTimestamp = 0;
};

