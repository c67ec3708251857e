// Host program of the table journeys: a window with a task list at the left (rows typed in
// place, moved by dragging) and a list of lists at the right (which takes dragged rows and
// texts). With --text-source TEXT it is instead another application's small window whose label
// drags TEXT away. It prints what the lists' owners hear ("heard ..."), where the pointer is
// over a list during a drag ("heard over NAME (s,r)"), and the probe lines the test drives it by.
#include "e2e/HostProbe.h"
#include "platform/ScrollView.h"
#include "platform/Window.h"
#include "toolkit/BVMacTableView.h"
#include "toolkit/BVMacTextField.h"

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>

namespace {

void heard(const QString& call)
{
    HostProbe::heard(call);
}

// The one form in which paths are printed here: section 0, row 3 gives "(0,3)".
QString at(const BVIndexPath& path)
{
    return QStringLiteral("(%1,%2)").arg(path.section()).arg(path.row());
}

// A row with an editable title.
class TitleCell : public BVMacTableViewCell {
public:
    // The title is both the first and the last key view, so the keyboard chain of a row is this
    // one field.
    explicit TitleCell(const BVIndexPath& path)
        : BVMacTableViewCell(path)
    {
        title = createLabelView();
        contentView()->addSubview(title);
        addActivatableField(title);
        setFirstKeyView(title);
        setLastKeyView(title);
    }
    void layoutContentView(const QRectF& rect) override
    {
        // Leaves 8 free on either side: a row 310 wide gives a title 294 wide.
        title->setFrame(QRectF(rect.x() + 8, rect.y() + 11, rect.width() - 16, 22));
    }
    void textFieldDidBecomeFirstResponder(BVMacTextField*, uint64_t) override
    {
        HostProbe::report(QStringLiteral("focus title"));
    }

    // Public because List writes a row's text into it and reads the typed text back from it on
    // commit.
    BVMacTextField* title;
};

// A list that says where a drag over it would land and when a drag of its rows begins.
class ReportingTable : public BVMacTableView {
public:
    // The name is stored as the table's debug name, which the "over" and "drag began" lines use,
    // and also List when it says which table dropped rows came from.
    ReportingTable(const QString& name, const QRectF& frame)
        : BVMacTableView(frame)
    {
        setDebugName(name);
    }
    // Only adds the printed line; which operation the drag is offered is still the base class's
    // answer. This is called repeatedly while the pointer moves, so the text is compared with the
    // last one: moving about within one row prints once, and reaching the next row prints again.
    uint32_t draggingUpdated(const platform::DraggingInfo& info) override
    {
        // The row lookups below work in the table's own coordinates, so the pointer's location is
        // converted first.
        const QPointF point = convertPointFromView(info.draggingLocation(), nullptr);
        // With a drag source cell of its own the table is moving its rows, and the place is where
        // the move would land. For a drag from elsewhere it is the row under the pointer, or
        // (-1,-1) when there is none, as in "lists (-1,-1)".
        const QString over = debugName() + QLatin1Char(' ')
                             + at(activeDragSourceCell()
                                      ? indexPathForMoveViaDragAtPoint(point)
                                      : indexPathForRowAtPoint(point).value_or(BVIndexPath(-1, -1)));
        if (over != lastOver_)
            heard(QStringLiteral("over ") + over);
        lastOver_ = over;
        return BVMacTableView::draggingUpdated(info);
    }
    void draggingExited() override
    {
        // Forgotten on leaving, so that coming back over the same row is printed again.
        lastOver_.clear();
        BVMacTableView::draggingExited();
    }
    bool performDragOperation(const platform::DraggingInfo& info) override
    {
        // A drop ends the drag without the pointer leaving the table. Clearing here lets the next
        // drag report its first row even if it is the one just dropped on.
        lastOver_.clear();
        return BVMacTableView::performDragOperation(info);
    }
    void cellDidInitiateDragging(BVMacTableViewCell* cell) override
    {
        // The base class goes first, so whatever its handling prints comes before the "drag began"
        // line.
        BVMacTableView::cellDidInitiateDragging(cell);
        heard(QStringLiteral("drag began ") + debugName() + QLatin1Char(' ')
              + at(cell->indexPath()));
    }

private:
    // The place last printed, empty between drags. A place starts with the table's name and a
    // space, so it is never empty itself and the first one of a drag is printed.
    QString lastOver_;
};

// The rows of one list, which is its table's data source and delegate.
class List : public BVMacTableViewDataSource, public BVMacTableViewDelegate {
public:
    // The flag picks the list's role: with true its rows can be edited, moved and dragged out,
    // with false it takes drops. It acts only through the two masks of implemented operations.
    List(const QStringList& titles, bool tasks)
        : titles_(titles)
        , tasks_(tasks)
    {
    }
    BVMacTableViewCell* cellForRowAtIndexPath(BVMacTableView*, const BVIndexPath& path,
                                              BVMacTableViewCell* reusable) override
    {
        // The cast gives null both when there is no cell to reuse and when it is of another class;
        // a new cell is made in either case.
        auto* cell = dynamic_cast<TitleCell*>(reusable);
        if (!cell)
            cell = new TitleCell(path);
        // Set on reused cells too, as they still hold another row's text. value() answers an empty
        // string for a row past the end instead of asserting.
        BVMacTableViewCell::setTextForLabelView(titles_.value(path.row()), cell->title);
        return cell;
    }
    int64_t numberOfSectionsInTableView(BVMacTableView*) override { return 1; }
    QString titleForHeaderInSection(BVMacTableView*, int64_t) override { return QString(); }
    int64_t numberOfRowsInSection(BVMacTableView*, int64_t) override { return titles_.size(); }
    // The overrides below exist for both lists, so this mask is what tells the tables which of
    // them count. An operation added to the class has to be named here as well; the list of lists
    // claims none.
    uint32_t implementedDataSourceOperations() const override
    {
        if (!tasks_)
            return 0;
        return CanEditRow | CanMoveRow | MoveRow | BeginMovingRows | CommitMovingRows
               | CommitEditingStyle | PlaceholderCellForRow | CanInlineInsertRow
               | CanInlineEditRow;
    }
    bool canEditRowAtIndexPath(BVMacTableView*, const BVIndexPath&) override { return true; }
    bool canMoveRowAtIndexPath(BVMacTableView*, const BVIndexPath&) override { return true; }
    bool canInlineInsertRowAtIndexPath(BVMacTableView*, const BVIndexPath&) override
    {
        return true;
    }
    bool canInlineEditRowAtIndexPath(BVMacTableView*, const BVIndexPath&) override
    {
        return true;
    }
    // The new cell has no text, and titles_ is left alone: the row enters it only when
    // commitEditingStyle is called with the insert style.
    BVMacTableViewCell* placeholderCellForRowAtIndexPath(BVMacTableView*,
                                                         const BVIndexPath& path) override
    {
        heard(QStringLiteral("placeholder ") + at(path));
        return new TitleCell(path);
    }
    // Carries an edit from the screen into titles_. Inserting at row 4 of the four tasks appends;
    // editing row 1 replaces "Call Anna" and needs that row to exist. Only a deletion tells the
    // table to change its rows.
    void commitEditingStyle(BVMacTableView* table, int32_t style,
                            const BVIndexPath& path) override
    {
        // The typed text lives in the row's cell, so it is read from there. Without such a cell
        // the title is empty.
        auto* cell = dynamic_cast<TitleCell*>(table->cellForRowAtIndexPath(path));
        const QString title = cell ? cell->title->stringValue() : QString();
        heard(QStringLiteral("commit %1 %2 %3").arg(style).arg(at(path), title));
        if (style == EditingStyleInsert) {
            titles_.insert(path.row(), title);
        } else if (style == EditingStyleEdit) {
            titles_[path.row()] = title;
        } else if (style == EditingStyleDelete && path.row() < titles_.size()) {
            // The title goes first, so that numberOfRowsInSection already gives the smaller count
            // when the table takes the row out.
            titles_.removeAt(path.row());
            table->deleteRowsAtIndexPaths({path});
        }
    }
    void moveRowAtIndexPath(BVMacTableView*, const BVIndexPath& from,
                            const BVIndexPath& to) override
    {
        // The target is held to the last index, because QList::move needs both positions inside
        // the list. With four titles, a move from row 0 to row 4 becomes one to index 3 and puts
        // the title last; the printed line still shows row 4.
        titles_.move(from.row(), std::min<qsizetype>(to.row(), titles_.size() - 1));
        heard(QStringLiteral("move ") + at(from) + QStringLiteral(" to ") + at(to));
    }
    void beginMovingRowsInTableView(BVMacTableView*) override { heard("begin moving"); }
    void commitMovingRowsInTableView(BVMacTableView*) override
    {
        // Prints the whole order, so the result of the moves can be read from one line, such as
        // "commit moving: Call Anna, Buy milk, Water plants, Pay rent".
        heard(QStringLiteral("commit moving: ") + titles_.join(QStringLiteral(", ")));
    }

    // The counterpart of the data source's mask: the task list is the side drags start from, the
    // list of lists the side that receives them.
    uint32_t implementedDelegateOperations() const override
    {
        if (tasks_)
            return TargetIndexPathForMove | AllowsStartDrag | DragableText;
        return WillDropSourceIndexPaths | DidDropSourceIndexPaths | WillDropTexts | DidDropTexts;
    }
    bool tableViewAllowsStartDrag(BVMacTableView*) override { return true; }
    QString dragableTextForRowAtIndexPath(BVMacTableView*, const BVIndexPath& path) override
    {
        return titles_.value(path.row());
    }
    // Any drag that brings at least one row is welcome, whichever row it is over.
    bool willDropSourceIndexPaths(BVMacTableView*, const QList<BVIndexPath>& paths,
                                  BVMacTableView*, const BVIndexPath&) override
    {
        return !paths.isEmpty();
    }
    // Only reports the drop; neither list's titles change. The paths belong to the source table
    // while the target is a row of this one, so task row 1 on the second list prints "drop rows
    // (0,1) from tasks on Today".
    bool didDropSourceIndexPaths(BVMacTableView*, const QList<BVIndexPath>& paths,
                                 BVMacTableView* from, const BVIndexPath& on) override
    {
        QString rows;
        for (const BVIndexPath& path : paths)
            rows += at(path);
        heard(QStringLiteral("drop rows ") + rows + QStringLiteral(" from ") + from->debugName()
              + QStringLiteral(" on ") + titles_.value(on.row()));
        return true;
    }
    bool willDropTexts(BVMacTableView*, const QStringList& texts, const BVIndexPath&) override
    {
        return !texts.isEmpty();
    }
    bool didDropTexts(BVMacTableView*, const QStringList& texts, const BVIndexPath& on) override
    {
        // Several texts are joined by a bar, so "a" and "b" print as "a|b".
        heard(QStringLiteral("drop texts ") + texts.join(QLatin1Char('|')) + QStringLiteral(" on ")
              + titles_.value(on.row()));
        return true;
    }

private:
    QStringList titles_;
    bool tasks_;
};

// Another application's window: its label drags its text away, as a text editor would.
class TextSource : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void mousePressEvent(QMouseEvent* event) override { pressed_ = event->position(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // A drag starts only with the left button held and the pointer far enough from the press,
        // counted as the horizontal plus the vertical distance. If the start distance is 10, then
        // 6 across and 4 down is enough, and 5 and 4 is not.
        if (!(event->buttons() & Qt::LeftButton)
            || (event->position() - pressed_).manhattanLength() < QApplication::startDragDistance())
            return;
        // Neither object is deleted here: the drag takes over the data with setMimeData, and Qt
        // disposes of the drag when it is done.
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setText(text());
        drag->setMimeData(data);
        // exec returns only when the drag is over, so the line after it tells the outcome. Copy is
        // the proposed action, move is allowed, and a drag nobody took prints "none".
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        heard(QStringLiteral("text dragged ")
              + (action == Qt::CopyAction ? QStringLiteral("copy")
                                          : action == Qt::MoveAction ? QStringLiteral("move")
                                                                     : QStringLiteral("none")));
    }

private:
    // Where the button went down, the point the drag distance is measured from.
    QPointF pressed_;
};

int textSource(QApplication& app, const QString& text)
{
    HostProbe probe;
    TextSource label(text);
    label.setAlignment(Qt::AlignCenter);
    label.setStyleSheet(QStringLiteral("background: #fff8d0"));
    // Starts at x = 700, to the right of the main window, which is 640 wide and moved to (0,0), so
    // the two do not cover each other.
    label.setGeometry(700, 420, 240, 80);
    probe.afterNextPaint(&label, [&] {
        HostProbe::reportCentre(QStringLiteral("text"), &label);
        HostProbe::report(QStringLiteral("ready"));
    });
    label.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    HostProbe::pinFont();
    const QStringList arguments = app.arguments();
    // Needs the program's name, the switch and the text. With the switch but no text, the program
    // opens the lists window.
    if (arguments.size() >= 3 && arguments.at(1) == QLatin1String("--text-source"))
        return textSource(app, arguments.at(2));

    HostProbe probe;
    // Both lists are declared before the window, so they outlive it; the tables get bare pointers
    // to them as data source and delegate.
    List tasks({"Buy milk", "Call Anna", "Water plants", "Pay rent"}, true);
    List lists({"Inbox", "Today", "Someday"}, false);

    platform::Window window(QSizeF(640, 400));
    window.setWindowTitle(QStringLiteral("Brivanta lists"));
    window.setBackgroundColor(Qt::white);
    // The three arrays run in step: index 0 is the tasks, 1 the lists.
    ReportingTable* tables[2] = {};
    List* sources[2] = {&tasks, &lists};
    const QString names[2] = {QStringLiteral("tasks"), QStringLiteral("lists")};
    for (int i = 0; i < 2; ++i) {
        // The panes start at 0 and 330 and are 310 wide, which leaves a gap of 20 and ends at 640,
        // the window's width.
        auto* scrollView = new platform::ScrollView(QRectF(i * 330, 0, 310, 400));
        scrollView->setHasVerticalScroller(true);
        scrollView->setAutohidesScrollers(true);
        window.contentView()->addSubview(scrollView);
        tables[i] = new ReportingTable(names[i], QRectF(0, 0, 310, 400));
        tables[i]->setRowSeparatorColor(QColor(220, 220, 220));
        tables[i]->setDefaultInsertionSection(0);
        scrollView->setDocumentView(tables[i]);
        tables[i]->setDataSource(sources[i]);
        tables[i]->setDelegate(sources[i]);
        // Comes after the data source and the delegate are set, since the rows are asked of them.
        tables[i]->reloadData();
    }
    tables[1]->setBackgroundColor(QColor(240, 244, 250));

    probe.afterNextPaint(&window, [&] {
        HostProbe::report(QStringLiteral("window main %1").arg(window.winId()));
        for (int i = 0; i < 2; ++i) {
            for (int64_t r = 0; r < tables[i]->numberOfRowsInSection(0); ++r)
                HostProbe::reportPoint(names[i] + QStringLiteral(" row %1").arg(r), tables[i],
                                       tables[i]->rectForRowAtIndexPath(BVIndexPath(0, r))
                                           .center());
        }
        // Row 3 is the last of the four tasks, so this index has to follow the titles given above.
        // The point 100 below that row lies past the rows.
        const QRectF last = tables[0]->rectForRowAtIndexPath(BVIndexPath(0, 3));
        HostProbe::reportPoint(QStringLiteral("tasks empty"), tables[0],
                               QPointF(last.center().x(), last.bottom() + 100));
        HostProbe::report(QStringLiteral("ready"));
    });
    window.move(0, 0);
    window.show();
    return app.exec();
}
