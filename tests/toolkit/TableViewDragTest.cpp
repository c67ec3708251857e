// Drag and drop of the table view against the recording data source: drop positions and the
// indicator, rows dragged from a cell (Qt's drag loop replaced by the test, which sends the
// drag events a real drag would), rows moved within a table and dropped on another one, and
// texts and URLs from other applications.
#include "QtPrinting.h"
#include "TableFixture.h"
#include "platform/DragPasteboard.h"
#include "platform/DraggingSession.h"
#include "platform/Image.h"
#include "toolkit/BVMacScale9ImageView.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// Plays drags against a table view with hand-made Qt events and checks the drop place, the
// indicator, the delegate's calls, the row order and the log. For a drag that starts in a cell, a
// DragLoop has to be in place first; pressAndPull then runs its performer before returning, and
// the performer acts as the pointer by sending drag events to a table. What it sees goes into
// locals that the test checks afterwards. Drags from other applications need no loop and go
// straight through dragOver, while the tests of row order call moveDraggedRows without events.
constexpr uint32_t kMoves = BVMacTableViewDataSource::CanEditRow
                            | BVMacTableViewDataSource::CanMoveRow
                            | BVMacTableViewDataSource::MoveRow
                            | BVMacTableViewDataSource::BeginMovingRows
                            | BVMacTableViewDataSource::CommitMovingRows;
// The delegate operations a drag can ask for. Tests take bits away to see the table do without
// them: with none set no drag starts, and without WillDropSourceIndexPaths a drop of another
// table's rows is refused.
constexpr uint32_t kDrops = BVMacTableViewDelegate::AllowsStartDrag
                            | BVMacTableViewDelegate::DragableText
                            | BVMacTableViewDelegate::WillDropSourceIndexPaths
                            | BVMacTableViewDelegate::DidDropSourceIndexPaths
                            | BVMacTableViewDelegate::WillDropTexts
                            | BVMacTableViewDelegate::DidDropTexts
                            | BVMacTableViewDelegate::WillDropURL
                            | BVMacTableViewDelegate::DidDropURL;

// The labels of a section's rows, top to bottom.
QStringList labels(BVMacTableView& table, int64_t section)
{
    // A cell keeps the text of the row it was made for, so after a move the labels tell where each
    // row came from.
    QStringList out;
    for (int64_t r = 0; r < table.numberOfRowsInSection(section); ++r) {
        auto* cell = dynamic_cast<LabelCell*>(table.builtCellForRowAtIndexPath(BVIndexPath(section, r)));
        // Cuts the leading "Row " off, so "Row (0,2)" becomes "(0,2)". A row with no cell, or with
        // a cell of another type, shows as "?" and keeps its place in the list, so the rows after
        // it still line up with the expected ones.
        out.append(cell ? cell->label->stringValue().mid(4) : QStringLiteral("?"));
    }
    return out;
}

// A drag over `target` as Qt delivers it: entering at the first point, moving through the
// others, and dropping at the last unless told not to. Answers the drop's action, none when the
// drag or the drop was refused.
Qt::DropAction dragOver(QWidget* target, const QMimeData& data, const QList<QPointF>& points,
                        bool drop = true)
{
    // The points must not be empty. Both actions are on offer, so the action that comes back is
    // the table's own choice: the tests expect a copy for texts and links and a move for rows.
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(points.first().toPoint(), actions, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // As in a real drag, a widget that refuses the enter event gets neither moves nor a drop.
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    // With a single point there is no move at all: the drop follows the enter event directly.
    for (const QPointF& point : points.mid(1)) {
        QDragMoveEvent move(point.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    }
    // Stopping here leaves the drag hovering over the target, so its indicator can still be
    // examined. The action is the one answered on entering; later moves do not change it.
    if (!drop)
        return enter.dropAction();
    QDropEvent dropped(points.last(), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted() ? dropped.dropAction() : Qt::IgnoreAction;
}

// Ends a hovering drag without a drop, as Qt does when the pointer goes out of the widget.
void leave(QWidget* target)
{
    QDragLeaveEvent event;
    QApplication::sendEvent(target, &event);
}

// Replaces the platform's drag loop for one test.
struct DragLoop {
    // The performer stands in for the drag loop of every dragging session until this object goes.
    // Declare the object after the locals its performer captures: locals are destroyed in reverse
    // order, so the performer is taken out before they are.
    explicit DragLoop(platform::DraggingSession::Performer performer)
    {
        platform::DraggingSession::setPerformerForTesting(std::move(performer));
    }
    // An empty performer takes the test's one out again. Doing it here covers a test that a failed
    // ASSERT leaves early, so the next test does not run a performer whose captured locals are
    // gone.
    ~DragLoop() { platform::DraggingSession::setPerformerForTesting({}); }
};

// Presses on the row's cell and moves the pointer far enough to start a drag.
void pressAndPull(TableFixture& fixture, const BVIndexPath& path)
{
    // A failed ASSERT returns from this helper only, not from the test that called it. The test
    // goes on without a drag, and its own checks have to notice that.
    BVMacTableViewCell* cell = fixture.table->builtCellForRowAtIndexPath(path);
    ASSERT_NE(cell, nullptr);
    // The clock jumps by 1000 before the press, to set it apart from earlier clicks, and by 10 for
    // each move. The first move is a wobble of 2 points each way; the second ends 30 points below
    // the press and is the one meant to start the drag. The performer has run by the time that
    // call returns.
    sendMouse(cell, QEvent::MouseButtonPress, QPointF(20, 10), fixture.timestamp += 1000);
    sendMouse(cell, QEvent::MouseMove, QPointF(22, 12), fixture.timestamp += 10);
    sendMouse(cell, QEvent::MouseMove, QPointF(20, 40), fixture.timestamp += 10);
}

QPointF centreOf(BVMacTableView& table, const BVIndexPath& path)
{
    return table.rectForRowAtIndexPath(path).center();
}

} // namespace

TEST(TableViewDrag, DropPositionsAndTheirInsertionLines)
{
    // Rows are 44 high with a 1-point gap; headers 25; the table's top inset is 10.
    TableFixture fixture({3, 0, 2, 0});
    fixture.source.titles = {"Today", "Empty", "Later", QString()};
    fixture.table->setTop(10);
    fixture.table->setLeft(6);
    fixture.load();
    BVMacTableView& table = *fixture.table;
    const QRectF row01 = table.rectForRowAtIndexPath(BVIndexPath(0, 1));
    const QRectF emptyHeader = table.headerViewForSection(1)->frame();
    const QRectF laterHeader = table.headerViewForSection(2)->frame();
    // The path is where dropped rows would be inserted, and the line is the left end of the
    // insertion line. The gap under a row still belongs to that row, so its line is drawn above
    // the row and not in the gap pointed at.
    struct Case {
        const char* name;
        QPointF point;
        BVIndexPath path;
        QPointF line;
    } cases[] = {
        {"above the rows", {50, 5}, {0, 0}, {6, 10}},
        {"on a row", row01.center(), {0, 1}, {row01.x(), row01.y() - 1}},
        {"in the gap under a row", {50, row01.bottom() + 0.5}, {0, 1}, {row01.x(), row01.y() - 1}},
        {"on an empty section's header", emptyHeader.center(), {1, 0},
         {emptyHeader.x(), emptyHeader.bottom()}},
        {"on a header", laterHeader.center(), {2, 0}, {laterHeader.x(), laterHeader.bottom()}},
        // Past every row the last section takes it; without header and rows, its line goes to
        // the default place.
        {"below everything", {50, table.frame().height() - 2}, {3, 0}, {6, 10}},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a call that leaves the line unset fails the check.
        QPointF line(-1, -1);
        EXPECT_EQ(table.indexPathForMoveViaDragAtPoint(c.point, &line), c.path) << c.name;
        EXPECT_EQ(line, c.line) << c.name;
    }

    TableFixture single({3});
    single.load();
    QPointF line;
    // Row 3 is one past the last of three rows, which means appending. Without a title there is no
    // header, so the last row covers 90 to 134 and the line lies at its lower edge.
    EXPECT_EQ(single.table->indexPathForMoveViaDragAtPoint(QPointF(50, 400), &line),
              BVIndexPath(0, 3));
    EXPECT_EQ(line, QPointF(0, 134)) << "under the last row";
}

TEST(TableViewDrag, ForeignDragsFrameTheRowUnderThePointer)
{
    TableFixture fixture({4});
    fixture.source.dragOperations = kDrops;
    fixture.load();
    BVMacTableView& table = *fixture.table;
    QMimeData data;
    data.setText(QStringLiteral("Call the plumber"));
    // Only hovers: after a drop the indicator would be gone and there would be nothing to measure.
    ASSERT_EQ(dragOver(&table, data, {centreOf(table, {0, 1})}, false), Qt::CopyAction);
    BVMacScale9ImageView* indicator = table.dragIndicatorImageView();
    ASSERT_NE(indicator, nullptr);
    EXPECT_FALSE(indicator->isHidden());
    EXPECT_EQ(indicator->frame(), table.rectForRowAtIndexPath({0, 1}));
    const QSizeF size = platform::Image::named("table-dragging-cell").size();
    // A border of 8 points on each side stays out of the stretched middle. A picture 40 points
    // wide, for example, leaves a middle of 40 - 16 = 24 points starting at 8.
    EXPECT_EQ(indicator->centerRect(), QRectF(8, 8, size.width() - 16, size.height() - 16));

    // Below the rows nothing is framed; leaving takes the indicator away.
    QDragMoveEvent below(QPoint(50, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Four rows of 45 points end at 180, so 300 is well below them. The indicator is only hidden
    // here and still belongs to the table, which is why the saved pointer can be asked. After the
    // leave event the table is asked for it again instead.
    QApplication::sendEvent(&table, &below);
    EXPECT_TRUE(indicator->isHidden());
    leave(&table);
    EXPECT_EQ(table.dragIndicatorImageView(), nullptr);

    // A drag of a type the table does not take is refused at once.
    QMimeData image;
    image.setData(QStringLiteral("image/png"), QByteArray("png"));
    EXPECT_EQ(dragOver(&table, image, {centreOf(table, {0, 1})}), Qt::IgnoreAction);
    EXPECT_EQ(table.dragIndicatorImageView(), nullptr);
}

TEST(TableViewDrag, TextsAndUrlsFromOtherApplications)
{
    const QUrl url(QStringLiteral("https://example.org/plans"));
    auto withName = [&](QMimeData& data) {
        platform::DragPasteboard::writeURL(data, url, QStringLiteral("Garden plans"));
    };
    auto withoutName = [&](QMimeData& data) {
        platform::DragPasteboard::writeURL(data, url, QString());
    };
    auto text = [](QMimeData& data) { data.setText(QStringLiteral("Buy seeds")); };
    const uint32_t urlOps = BVMacTableViewDelegate::WillDropURL | BVMacTableViewDelegate::DidDropURL;
    const uint32_t textOps
        = BVMacTableViewDelegate::WillDropTexts | BVMacTableViewDelegate::DidDropTexts;
    // The operations decide how the same data is taken. A link goes to the URL operations when the
    // delegate has them, and otherwise arrives as a text holding its address. A plain text is
    // never offered to a delegate that takes only links.
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        uint32_t operations;
        bool accepts;
        // The delegate's calls in order. A refusal by the delegate shows as a "will drop" with no
        // "did drop" after it.
        QStringList heard;
        // The table's own log lines. A refused drop stops after the preparation, so the lines for
        // performing and concluding are missing.
        QStringList logged;
    } cases[] = {
        {"a link with its title", withName, urlOps | textOps, true,
         {"will drop url https://example.org/plans named Garden plans on (0,2)",
          "did drop url https://example.org/plans named Garden plans on (0,2)"},
         {"[BVMacTableView prepareForDragOperation]",
          "### PREPARE DROP url = 'https://example.org/plans'",
          "### PREPARE DROP url-name = 'Garden plans'", "[BVMacTableView performDragOperation]",
          "CONCLUDE/FINALIZE DROP"}},
        {"a link without title", withoutName, urlOps, true,
         {"will drop url https://example.org/plans named (none) on (0,2)",
          "did drop url https://example.org/plans named (none) on (0,2)"},
         {"[BVMacTableView prepareForDragOperation]",
          "### PREPARE DROP url = 'https://example.org/plans'",
          "[BVMacTableView performDragOperation]", "CONCLUDE/FINALIZE DROP"}},
        {"a link to a delegate of texts only", withName, textOps, true,
         {"will drop texts https://example.org/plans on (0,2)",
          "did drop texts https://example.org/plans on (0,2)"},
         {"[BVMacTableView prepareForDragOperation]", "[BVMacTableView performDragOperation]",
          "CONCLUDE/FINALIZE DROP"}},
        {"a text", text, urlOps | textOps, true,
         {"will drop texts Buy seeds on (0,2)", "did drop texts Buy seeds on (0,2)"},
         {"[BVMacTableView prepareForDragOperation]", "[BVMacTableView performDragOperation]",
          "CONCLUDE/FINALIZE DROP"}},
        {"a text to a delegate of links only", text, urlOps, false, {},
         {"[BVMacTableView prepareForDragOperation]"}},
        {"a text the delegate refuses", text, textOps, false,
         {"will drop texts Buy seeds on (0,2)"}, {"[BVMacTableView prepareForDragOperation]"}},
    };
    for (const Case& c : cases) {
        TableFixture fixture({4});
        fixture.source.dragOperations = c.operations;
        // The refusing case is picked by its name, so renaming it in the list means changing it
        // here too. The std::string makes this a comparison of the characters and not of two
        // pointers.
        fixture.source.acceptDrops = std::string(c.name) != "a text the delegate refuses";
        fixture.load();
        // Created after loading, so that lines logged by the load stay out of the exact comparison
        // below.
        LogCapture capture;
        QMimeData data;
        c.fill(data);
        const Qt::DropAction action
            = dragOver(fixture.table, data, {QPointF(50, 5), centreOf(*fixture.table, {0, 2})});
        EXPECT_EQ(action, c.accepts ? Qt::CopyAction : Qt::IgnoreAction) << c.name;
        EXPECT_EQ(fixture.delegateLog(), c.heard) << c.name;
        EXPECT_EQ(capture.lines(), c.logged) << c.name;
        EXPECT_EQ(fixture.table->dragIndicatorImageView(), nullptr) << c.name;
    }
}

TEST(TableViewDrag, DraggingRowsZeroAndOneOntoRowThree)
{
    TableFixture fixture({6});
    fixture.source.optional = kMoves;
    fixture.source.dragOperations = kDrops;
    fixture.table->setAllowsMultipleSelections(true);
    fixture.load();
    BVMacTableView& table = *fixture.table;
    fixture.click({0, 0});
    fixture.click({0, 1}, Qt::ControlModifier);

    QList<BVIndexPath> carried;
    QString text;
    QImage picture;
    bool lineShown = false;
    QRectF line;
    bool hiddenOverItself = false;
    // Runs inside pressAndPull, while the drag is under way. The active source cell and the
    // indicator can only be seen from here, since both are gone once the drag has ended.
    DragLoop loop([&](QDrag& drag) {
        carried = BVIndexPath::readFromPasteboard(*drag.mimeData());
        text = drag.mimeData()->text();
        picture = drag.pixmap().toImage();
        EXPECT_EQ(table.activeDragSourceCell(), table.cellForRowAtIndexPath({0, 0}));
        // Over the dragged row itself the delegate's target is the row's own place: no line.
        dragOver(&table, *drag.mimeData(), {centreOf(table, {0, 0})}, false);
        hiddenOverItself = table.dragIndicatorImageView()->isHidden();
        QDragMoveEvent move(centreOf(table, {0, 3}).toPoint(), Qt::CopyAction | Qt::MoveAction,
                            drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
        // Sent by hand and without a drop, so the insertion line can be read while it shows. The
        // dragOver that follows enters anew and drops at the same point.
        QApplication::sendEvent(&table, &move);
        lineShown = !table.dragIndicatorImageView()->isHidden();
        line = table.dragIndicatorImageView()->frame();
        return dragOver(&table, *drag.mimeData(), {centreOf(table, {0, 3})});
    });
    // Drops what the two selecting clicks recorded, leaving only the calls made by the drag.
    fixture.source.log.clear();
    LogCapture capture;
    pressAndPull(fixture, {0, 0});

    EXPECT_EQ(carried, QList<BVIndexPath>({{0, 0}, {0, 1}}));
    EXPECT_EQ(text, QStringLiteral("Row (0,0)\nRow (0,1)"));
    ASSERT_FALSE(picture.isNull());
    // Both rows, one under the other, drawn at 0.75 opacity.
    const QSize row = table.rectForRowAtIndexPath({0, 0}).size().toSize();
    EXPECT_EQ(picture.size(), QSize(row.width(), 2 * row.height()));
    // An opacity of 0.75 gives an alpha of 0.75 * 255 = 191.25, stored as 191. One pixel is taken
    // from each row near the right edge, so a second row missing from the picture would show.
    EXPECT_EQ(qAlpha(picture.pixel(row.width() - 3, 20)), 191);
    EXPECT_EQ(qAlpha(picture.pixel(row.width() - 3, row.height() + 20)), 191);
    EXPECT_TRUE(hiddenOverItself);
    EXPECT_TRUE(lineShown);
    const QRectF row3 = table.rectForRowAtIndexPath({0, 3});
    // Row 3 starts at 135, so the insertion line lies at 134. The indicator is 8 high and centred
    // on it, from 130 to 138.
    EXPECT_EQ(line, QRectF(row3.x(), row3.y() - 1 - 4, 300, 8));

    // The lower row moves first, so the index of the upper one still holds when its turn comes.
    // From 0 1 2 3, moving row 1 to 2 gives 0 2 1 3, and moving row 0 to 1 gives 2 0 1 3: both
    // rows end up above the old row 3, in their old order.
    EXPECT_EQ(fixture.delegateLog(), QStringList({"begin moving", "move (0,1) to (0,2)",
                                                  "move (0,0) to (0,1)", "commit moving"}));
    EXPECT_EQ(labels(table, 0), QStringList({"(0,2)", "(0,0)", "(0,1)", "(0,3)", "(0,4)",
                                             "(0,5)"}));
    const QStringList lines = capture.lines();
    const qsizetype start = lines.indexOf("cellDidInitiateDragging");
    ASSERT_GE(start, 0);
    EXPECT_EQ(lines.mid(start, 3), QStringList({"cellDidInitiateDragging", "DRAG-BEGIN #NEW",
                                                "[BVMacTableView prepareForDragOperation]"}));
    // The drop concludes while the drag loop is still running; the session ends after that, and
    // the cell hears of it last.
    EXPECT_EQ(lines.mid(lines.size() - 3),
              QStringList({"CONCLUDE/FINALIZE DROP", "DRAG-ENDED", "cellDidEndDragging"}));
    EXPECT_EQ(table.activeDragSourceCell(), nullptr);
    EXPECT_EQ(table.dragIndicatorImageView(), nullptr);
    // The dragged rows stay selected where they went.
    QList<BVIndexPath> selected = table.allIndexPathsForSelectedRows().values();
    // The selection is a set and its values come in no fixed order, so they are sorted before
    // comparing.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, QList<BVIndexPath>({{0, 1}, {0, 2}}));
}

TEST(TableViewDrag, AnUnselectedRowIsDraggedAlone)
{
    TableFixture fixture({5});
    fixture.source.dragOperations = kDrops;
    fixture.table->setAllowsMultipleSelections(true);
    fixture.load();
    fixture.click({0, 0});
    fixture.click({0, 1}, Qt::ControlModifier);
    QList<BVIndexPath> carried;
    DragLoop loop([&](QDrag& drag) {
        carried = BVIndexPath::readFromPasteboard(*drag.mimeData());
        // Ignoring the action plays a drag that was let go where nothing took it. The cell must
        // stop being the drag source in this case as well.
        return Qt::IgnoreAction;
    });
    pressAndPull(fixture, {0, 3});
    EXPECT_EQ(carried, QList<BVIndexPath>({{0, 3}}));
    EXPECT_FALSE(fixture.table->cellForRowAtIndexPath({0, 3})->isActiveDragSource());

    // Without the delegate's permission nothing is dragged; a wobble of the press neither.
    fixture.source.dragOperations = 0;
    // Emptied so that the path left from the first drag cannot pass for one carried by the second.
    carried.clear();
    pressAndPull(fixture, {0, 3});
    EXPECT_TRUE(carried.isEmpty());
}

TEST(TableViewDrag, ManyRowsTravelTogetherUnderThePicturesOfTheFirst)
{
    TableFixture fixture({400});
    fixture.source.dragOperations = kDrops;
    fixture.table->setAllowsMultipleSelections(true);
    fixture.load();
    BVMacTableView& table = *fixture.table;
    table.selectAllCells();
    // Counted after selecting everything and before the drag, so only cells built for the drag
    // itself can push the number up.
    const int64_t built = table.numberOfCellViews();
    QList<BVIndexPath> carried;
    QSize picture;
    DragLoop loop([&](QDrag& drag) {
        carried = BVIndexPath::readFromPasteboard(*drag.mimeData());
        picture = drag.pixmap().size();
        return Qt::IgnoreAction;
    });
    pressAndPull(fixture, {0, 0});
    ASSERT_EQ(carried.size(), 400);
    EXPECT_EQ(carried.last(), BVIndexPath(0, 399));
    const QSize row = table.rectForRowAtIndexPath({0, 0}).size().toSize();
    EXPECT_EQ(picture, QSize(row.width(), int(BVMacTableViewCell::kPicturedDragRows) * row.height()));
    // No row was built for the drag beyond those pictured.
    EXPECT_LE(table.numberOfCellViews(), std::max<int64_t>(built, BVMacTableViewCell::kPicturedDragRows));
}

TEST(TableViewDrag, MovedRowsLandInTheOrderTheyWereDropped)
{
    struct Case {
        const char* name;
        std::vector<int64_t> sections;
        QList<BVIndexPath> rows;
        // Counted in the table as it is before the move: the rows go in above the row that is
        // there now. A row number equal to the section's row count, such as (1,2) for a section of
        // two, appends them.
        BVIndexPath target;
        // One list of labels for each section, top to bottom. Sections that rows leave are listed
        // too, so a row lost or doubled on the way would be seen.
        QList<QStringList> after;
    } cases[] = {
        {"two rows down", {5}, {{0, 0}, {0, 1}}, {0, 3},
         {{"(0,2)", "(0,0)", "(0,1)", "(0,3)", "(0,4)"}}},
        {"two rows up", {5}, {{0, 3}, {0, 4}}, {0, 1},
         {{"(0,0)", "(0,3)", "(0,4)", "(0,1)", "(0,2)"}}},
        // The later row lands on the earlier one's place: the earlier follows it down.
        {"onto the first dragged row", {5}, {{0, 2}, {0, 4}}, {0, 2},
         {{"(0,0)", "(0,1)", "(0,2)", "(0,4)", "(0,3)"}}},
        {"from two sections", {3, 2}, {{0, 1}, {1, 0}}, {0, 0},
         {{"(0,1)", "(1,0)", "(0,0)", "(0,2)"}, {"(1,1)"}}},
        {"to the end of another section", {3, 2}, {{0, 0}}, {1, 2},
         {{"(0,1)", "(0,2)"}, {"(1,0)", "(1,1)", "(0,0)"}}},
    };
    for (const Case& c : cases) {
        TableFixture fixture(c.sections);
        fixture.source.optional = kMoves;
        fixture.load();
        EXPECT_TRUE(fixture.table->moveDraggedRows(c.rows, c.target)) << c.name;
        for (int64_t s = 0; s < int64_t(c.after.size()); ++s)
            EXPECT_EQ(labels(*fixture.table, s), c.after[s]) << c.name << " section " << s;
    }
}

TEST(TableViewDrag, ARefusedMoveLosesNoRow)
{
    // Refused while checking: nothing is sent.
    {
        TableFixture fixture({5});
        fixture.source.optional = kMoves;
        fixture.source.unmovable = {BVIndexPath(0, 0)};
        fixture.load();
        // One row that cannot move holds back the whole group, although (0,1) could move. Not even
        // "begin moving" is sent, so there is nothing to commit.
        EXPECT_FALSE(fixture.table->moveDraggedRows({{0, 0}, {0, 1}}, {0, 4}));
        EXPECT_TRUE(fixture.delegateLog().isEmpty()) << qPrintable(fixture.delegateLog().join('\n'));
    }
    // The delegate agrees while checking and refuses the second row once the move runs: the
    // first row's move stands and is committed, the second row stays where it was.
    TableFixture fixture({5});
    fixture.source.optional = kMoves;
    fixture.load();
    int asked = 0;
    fixture.source.moveTarget = [&](BVMacTableView*, const BVIndexPath&,
                                    const BVIndexPath& proposed) -> std::optional<BVIndexPath> {
        // Each of the two rows is asked about once in the check and once when it moves. Questions
        // 1 and 2 are the check, 3 is the move of (0,1) and 4 the move of (0,0). With another
        // number of rows this count has to change.
        if (++asked == 4)
            return std::nullopt;
        return proposed;
    };
    // The answer is false although one row has moved, so false does not mean that the table is
    // unchanged.
    EXPECT_FALSE(fixture.table->moveDraggedRows({{0, 0}, {0, 1}}, {0, 4}));
    EXPECT_EQ(fixture.delegateLog(),
              QStringList({"begin moving", "move (0,1) to (0,3)", "commit moving"}));
    EXPECT_EQ(fixture.table->numberOfRowsInSection(0), 5);
    EXPECT_EQ(labels(*fixture.table, 0), QStringList({"(0,0)", "(0,2)", "(0,3)", "(0,1)", "(0,4)"}));
    // After a move that stopped halfway, the cells must still lie where the table now places their
    // rows.
    for (BVMacTableViewCell* cell : fixture.table->visibleCells())
        EXPECT_EQ(cell->frame(), fixture.table->rectForRowAtIndexPath(cell->indexPath()));
}

TEST(TableViewDrag, RowsDroppedOnAnotherTable)
{
    for (bool takesRows : {true, false}) {
        TableFixture source({4});
        source.source.dragOperations = kDrops;
        // The name appears in the target delegate's log as "from inbox", which shows that the
        // delegate is told which table the rows come from.
        source.table->setDebugName(QStringLiteral("inbox"));
        source.load();
        TableFixture target({3});
        // Only the one operation is taken away. The row is framed while hovering in both runs, so
        // its absence counts at the drop and not on entering.
        target.source.dragOperations
            = takesRows ? kDrops : kDrops & ~BVMacTableViewDelegate::WillDropSourceIndexPaths;
        target.load();
        Qt::DropAction dropped = Qt::IgnoreAction;
        DragLoop loop([&](QDrag& drag) {
            dragOver(target.table, *drag.mimeData(), {QPointF(50, 5)}, false);
            // Another table's rows frame the row under the pointer.
            QDragMoveEvent move(centreOf(*target.table, {0, 1}).toPoint(),
                                Qt::CopyAction | Qt::MoveAction, drag.mimeData(), Qt::LeftButton,
                                Qt::NoModifier);
            QApplication::sendEvent(target.table, &move);
            EXPECT_EQ(target.table->dragIndicatorImageView()->frame(),
                      target.table->rectForRowAtIndexPath({0, 1}));
            dropped = dragOver(target.table, *drag.mimeData(), {centreOf(*target.table, {0, 1})});
            return dropped;
        });
        pressAndPull(source, {0, 2});
        if (takesRows) {
            // Rows from another table are answered with a move, whereas texts and links are
            // answered with a copy.
            EXPECT_EQ(dropped, Qt::MoveAction);
            EXPECT_EQ(target.delegateLog(), QStringList({"will drop rows (0,2) from inbox on (0,1)",
                                                         "did drop rows (0,2) from inbox on (0,1)"}));
        } else {
            EXPECT_EQ(dropped, Qt::IgnoreAction);
            EXPECT_TRUE(target.delegateLog().isEmpty());
        }
        // The source table's rows stay as they were: the other table's delegate owns the drop.
        EXPECT_EQ(labels(*source.table, 0), QStringList({"(0,0)", "(0,1)", "(0,2)", "(0,3)"}));
        EXPECT_EQ(source.table->activeDragSourceCell(), nullptr);
    }
}
