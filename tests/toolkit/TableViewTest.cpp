// The table view against a recording data source: loading with a cell cache and reuse, headers,
// filtering, layout inside a scroll view, selection and keyboard navigation, and the rows built
// only near the visible part of a long table.
#include "EventLoop.h"
#include "QtPrinting.h"
#include "TableFixture.h"

#include "core/Log.h"
#include "platform/KeyMap.h"

#include "gui/MouseEvents.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include <cmath>

#include <gtest/gtest.h>

namespace {

QString at(const BVIndexPath& path)
{
    return QStringLiteral("(%1,%2)").arg(path.section()).arg(path.row());
}

QStringList selection(BVMacTableView& table)
{
    QList<BVIndexPath> paths = table.allIndexPathsForSelectedRows().values();
    std::sort(paths.begin(), paths.end());
    QStringList out;
    for (const BVIndexPath& path : paths)
        out.append(at(path));
    return out;
}

} // namespace

TEST(TableView, AFreshTableHasTheDocumentedDefaults)
{
    BVMacTableView table;
    EXPECT_EQ(table.rowHeight(), 44);
    EXPECT_EQ(table.sectionHeaderHeight(), 25);
    EXPECT_EQ(table.accessoryLineOffset(), -1);
    EXPECT_EQ(table.defaultInsertionSection(), -1);
    EXPECT_EQ(table.backgroundColor(), QColor(Qt::white));
    EXPECT_FALSE(table.allowsMultipleSelections());
    EXPECT_TRUE(table.supportsRowMovementViaCursorKeys());
    EXPECT_TRUE(table.autoReuseCells());
    EXPECT_TRUE(table.clearSelectionOnBackgroundClick());
    EXPECT_FALSE(table.isDataLoaded());
    EXPECT_EQ(table.numberOfSections(), 0);
    EXPECT_TRUE(table.canBecomeKeyView());
}

TEST(TableView, HeaderHeightsFollowTheTitleAndTheDelegate)
{
    struct Case {
        QString title;
        double delegateAnswer; // -2: the delegate has no such operation
        double height;
        bool header;
    } cases[] = {
        {QStringLiteral("Today"), -2, 25, true}, {QStringLiteral("Today"), -1, 25, true},
        {QStringLiteral("Today"), 0, 0, true},   {QStringLiteral("Today"), 31, 31, true},
        {QString(), 31, 0, false},               {QString(), -2, 0, false},
    };
    for (const Case& c : cases) {
        TableFixture fixture({2});
        fixture.source.titles = {c.title};
        if (c.delegateAnswer != -2)
            fixture.source.headerHeight = c.delegateAnswer;
        fixture.load();
        EXPECT_EQ(fixture.table->headerViewForSection(0) != nullptr, c.header);
        EXPECT_EQ(fixture.table->headerHeightForSection(0), c.height);
        // The first row starts below the header.
        EXPECT_EQ(fixture.table->rectForRowAtIndexPath(BVIndexPath(0, 0)).top(), c.height);
    }
}

TEST(TableView, RowsAreBuiltOnlyNearTheVisiblePart)
{
    TableFixture fixture({3, 500});
    fixture.load();
    BVMacTableView& table = *fixture.table;
    // 440 points of view and half of it above and below: rows of 45 points (44 + separator).
    const int64_t built = table.visibleCells().size();
    EXPECT_GE(built, 10);
    EXPECT_LE(built, 17);
    EXPECT_NE(table.cellForRowAtIndexPath(BVIndexPath(1, 5)), nullptr);
    EXPECT_EQ(table.cellForRowAtIndexPath(BVIndexPath(1, 400)), nullptr);
    // Rows without cells still have their place.
    EXPECT_EQ(table.rectForRowAtIndexPath(BVIndexPath(1, 400)),
              QRectF(0, 3 * 45 + 400 * 45, table.frame().width(), 44));
    EXPECT_EQ(table.frame().height(), 503 * 45);
    // Every built cell is a subview at its own index path, with the table as delegate.
    for (BVMacTableViewCell* cell : table.visibleCells()) {
        EXPECT_EQ(cell->superview(), &table);
        EXPECT_EQ(cell->delegate(), &table);
        EXPECT_EQ(cell, table.cellForRowAtIndexPath(cell->indexPath()));
        EXPECT_EQ(cell->frame(), table.rectForRowAtIndexPath(cell->indexPath()));
    }
}

TEST(TableView, ALongTableKeepsAboutTwoScreensOfCellsWhileItScrollsToTheEnd)
{
    TableFixture fixture({50000, 50000});
    fixture.load();
    BVMacTableView& table = *fixture.table;
    platform::ClipView* clip = fixture.scrollView->contentView();
    const double screen = clip->frame().height();
    int64_t most = 0;
    for (double y = 0; y < table.frame().height(); y += screen) {
        fixture.scrollView->scrollToPoint(QPointF(0, y));
        most = std::max(most, table.numberOfCellViews());
        // What is shown is built.
        const QRectF shown = clip->documentVisibleRect();
        auto first = table.indexPathForRowAtPoint(QPointF(1, shown.top()));
        auto last = table.indexPathForRowAtPoint(QPointF(1, shown.bottom() - 1));
        ASSERT_TRUE(first && last);
        EXPECT_NE(table.cellForRowAtIndexPath(*first), nullptr);
        EXPECT_NE(table.cellForRowAtIndexPath(*last), nullptr);
    }
    // Two screens of 10 rows, plus the pool of cells waiting for reuse.
    EXPECT_LE(most, 2 * 11 + 12);
    EXPECT_EQ(fixture.source.created, most);
}

TEST(TableView, ReloadHandsPooledCellsBackReAddressedAndReset)
{
    for (bool reuse : {true, false}) {
        TableFixture fixture({4});
        fixture.table->setAutoReuseCells(reuse);
        fixture.load();
        for (BVMacTableViewCell* cell : fixture.table->visibleCells()) {
            cell->setPlaceholderCell(true);
            cell->setFiltered(true);
        }
        fixture.source.rows = {3};
        fixture.source.log.clear();
        fixture.table->reloadData();
        const QString handed = reuse ? QStringLiteral("pooled") : QStringLiteral("none");
        EXPECT_EQ(fixture.source.log, (QStringList{"cell (0,0) " + handed, "cell (0,1) " + handed,
                                                   "cell (0,2) " + handed}));
        for (BVMacTableViewCell* cell : fixture.table->visibleCells())
            EXPECT_FALSE(cell->isPlaceholderCell() || cell->isFiltered());
        EXPECT_EQ(fixture.table->visibleCells().size(), 3);
        // A rebuilt row gets its own cell back.
        fixture.source.log.clear();
        BVMacTableViewCell* own = fixture.table->cellForRowAtIndexPath(BVIndexPath(0, 1));
        fixture.table->reloadRowsAtIndexPaths({BVIndexPath(0, 1)});
        EXPECT_EQ(fixture.source.log, QStringList{QStringLiteral("cell (0,1) own")});
        EXPECT_EQ(fixture.table->cellForRowAtIndexPath(BVIndexPath(0, 1)), own);
    }
}

TEST(TableView, CellsMadeAheadForAnEmptyTableServeItsFirstRowsEachShowingItsOwnRow)
{
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "not on screen");
        TableFixture fixture({0});
        if (shown) {
            ASSERT_TRUE(fixture.showOnScreen());
        }
        fixture.load();
        BVMacTableView& table = *fixture.table;
        int64_t made = 0;
        const auto make = [&] {
            ++made;
            return new LabelCell(BVIndexPath(0, 0), &fixture.source);
        };
        table.prepareReusableCells(make);
        // Two screens of 440 points at the row height of 44.
        EXPECT_EQ(made, 20);
        EXPECT_EQ(table.numberOfCellViews(), 20);
        EXPECT_TRUE(table.visibleCells().isEmpty());
        // The pool is full: a second call makes none.
        table.prepareReusableCells(make);
        EXPECT_EQ(made, 20);

        // Rows come in: every row built takes a cell made ahead, re-addressed and filled.
        fixture.source.rows = {100};
        table.reloadData();
        ASSERT_TRUE(runEventLoopUntil([&] {
            return table.visibleCells().size() >= 15;
        }));
        EXPECT_EQ(fixture.source.created, 0);
        EXPECT_FALSE(fixture.source.log.contains(QStringLiteral("cell (0,0) none")));
        for (BVMacTableViewCell* cell : table.visibleCells()) {
            auto* row = dynamic_cast<LabelCell*>(cell);
            ASSERT_NE(row, nullptr);
            EXPECT_FALSE(row->isHidden());
            EXPECT_EQ(row->label->stringValue(),
                      QStringLiteral("Row ") + RecordingSource::at(row->indexPath()));
            EXPECT_EQ(row->frame(), table.rectForRowAtIndexPath(row->indexPath()));
        }
        EXPECT_LE(table.numberOfCellViews(), 20);
    }
}

// A row cell that builds a badge of its own ahead, hidden until a row asks for it.
class BadgedCell : public LabelCell {
public:
    using LabelCell::LabelCell;
    void prepareAhead() override
    {
        badge = createLabelView();
        badge->setHidden(true);
        contentView()->addSubview(badge);
    }
    BVMacTextField* badge = nullptr;
};

// The regions the table was painted over.
class PaintedRegion : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

TEST(TableView, CellsMadeAheadAreShownOnceWhereNothingOfThemIsDrawnAndKeepWhatTheyHide)
{
    TableFixture fixture({0});
    ASSERT_TRUE(fixture.showOnScreen());
    fixture.load();
    BVMacTableView& table = *fixture.table;
    PaintedRegion paints;
    table.installEventFilter(&paints);
    table.update();
    ASSERT_TRUE(runEventLoopUntil([&] { return !paints.painted.isEmpty(); }));
    paints.painted = QRegion();
    QList<BadgedCell*> made;
    table.prepareReusableCells([&] {
        made.append(new BadgedCell(BVIndexPath(0, 0), &fixture.source));
        return made.last();
    });
    ASSERT_EQ(made.size(), 20);
    // One known spot of the table is redrawn: the making ahead must have added nothing to it.
    const QRect spot(0, 0, 1, 1);
    table.update(spot);
    ASSERT_TRUE(runEventLoopUntil([&] { return !paints.painted.isEmpty(); }));
    EXPECT_EQ(paints.painted, QRegion(spot));
    for (BadgedCell* cell : made) {
        EXPECT_TRUE(cell->isHidden());
        // Laid out at a row's size and shown once: no first show left for a row to pay.
        EXPECT_EQ(cell->frame().size(), QSizeF(table.frame().width(), double(table.rowHeight())));
        EXPECT_EQ(cell->label->frame().width(), table.frame().width() - 8);
        for (QWidget* widget : {static_cast<QWidget*>(cell), static_cast<QWidget*>(cell->label),
                                static_cast<QWidget*>(cell->badge)})
            EXPECT_FALSE(widget->testAttribute(Qt::WA_PendingResizeEvent));
        EXPECT_TRUE(cell->badge->isHidden());
        EXPECT_FALSE(cell->label->isHidden());
    }

    fixture.source.rows = {100};
    table.reloadData();
    ASSERT_TRUE(runEventLoopUntil([&] { return table.visibleCells().size() >= 10; }));
    EXPECT_EQ(fixture.source.created, 0);
    for (BVMacTableViewCell* cell : table.visibleCells()) {
        auto* row = dynamic_cast<BadgedCell*>(cell);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->isVisible());
        EXPECT_TRUE(row->label->isVisible());
        EXPECT_FALSE(row->badge->isVisible());
        EXPECT_EQ(row->frame(), table.rectForRowAtIndexPath(row->indexPath()));
    }
}

TEST(TableView, WithoutReuseNoCellsAreMadeAhead)
{
    TableFixture fixture({0});
    fixture.table->setAutoReuseCells(false);
    fixture.load();
    int64_t made = 0;
    fixture.table->prepareReusableCells([&] {
        ++made;
        return new LabelCell(BVIndexPath(0, 0), &fixture.source);
    });
    EXPECT_EQ(made, 0);
}

TEST(TableView, SettingTheSameDataSourceAgainForcesAReloadAndZeroSectionsLeaveTheTableEmpty)
{
    TableFixture fixture({2});
    fixture.load();
    const QRectF frame = fixture.table->frame();
    fixture.table->setDataSource(&fixture.source);
    EXPECT_FALSE(fixture.table->isDataLoaded());
    fixture.source.rows = {};
    fixture.source.log.clear();
    fixture.table->loadData();
    EXPECT_TRUE(fixture.table->isDataLoaded());
    EXPECT_EQ(fixture.table->numberOfSections(), 0);
    EXPECT_TRUE(fixture.table->visibleCells().isEmpty());
    EXPECT_TRUE(fixture.table->subviews().isEmpty() || fixture.table->autoReuseCells());
    // No layout pass: the frame stays.
    EXPECT_EQ(fixture.table->frame(), frame);
    EXPECT_FALSE(fixture.source.log.contains(QStringLiteral("cell (0,0) none")));
}

TEST(TableView, ARowWithoutACellHasNoHeightAndWalksPassOverIt)
{
    TableFixture fixture({4});
    fixture.source.noCellAt = {BVIndexPath(0, 1)};
    LogCapture lines;
    fixture.load();
    EXPECT_TRUE(lines.lines().contains(QStringLiteral(
        "ERROR: BVMacTableViewCell reloadRowsAtIndexPaths got NULL cell from data source")));
    BVMacTableView& table = *fixture.table;
    EXPECT_EQ(table.cachedCellHeightForRowWithIndexPath(BVIndexPath(0, 1)), 0);
    EXPECT_EQ(table.rectForRowAtIndexPath(BVIndexPath(0, 2)).top(), 45);
    table.performSelectRowAtIndexPath(BVIndexPath(0, 0));
    fixture.key(Qt::Key_Down);
    EXPECT_EQ(selection(table), QStringList{"(0,2)"});
    fixture.key(Qt::Key_Up);
    EXPECT_EQ(selection(table), QStringList{"(0,0)"});
    table.performSelectRowAtIndexPath(BVIndexPath(0, 1));
    EXPECT_EQ(selection(table), QStringList{"(0,0)"});
}

TEST(TableView, FilteredRowsTakeNoRoomAndPointsFindTheirRows)
{
    TableFixture fixture({6});
    fixture.source.titles = {QStringLiteral("Today")};
    fixture.load();
    BVMacTableView& table = *fixture.table;
    table.filterRowsWithIndexPaths(QSet<BVIndexPath>{BVIndexPath(0, 0), BVIndexPath(0, 3)});
    EXPECT_EQ(table.cachedCellHeightForRowWithIndexPath(BVIndexPath(0, 1)), 0);
    EXPECT_TRUE(table.cellForRowAtIndexPath(BVIndexPath(0, 1))->isFiltered());
    EXPECT_EQ(table.rectForRowAtIndexPath(BVIndexPath(0, 3)).top(), 25 + 45);
    EXPECT_EQ(table.preferredSizeForSection(0, 300).height(), 25 + 44 + 44 + 6);
    struct Case {
        double y;
        QString row;
    } cases[] = {{-1, {}}, {10, {}}, {25, "(0,0)"}, {69, "(0,0)"}, {70, "(0,3)"},
                 {114, "(0,3)"}, {115, {}}};
    for (const Case& c : cases) {
        const auto path = table.indexPathForRowAtPoint(QPointF(5, c.y));
        EXPECT_EQ(path ? at(*path) : QString(), c.row) << c.y;
    }
    EXPECT_EQ(table.indexPathsOfFilteredRows().size(), 2);
    table.filterRowsWithIndexPaths(std::nullopt);
    EXPECT_EQ(table.indexPathsOfFilteredRows().size(), 6);
    EXPECT_EQ(table.cachedCellHeightForRowWithIndexPath(BVIndexPath(0, 1)), 44);
}

TEST(TableView, AFilterThatKeepsAFewOfManyRowsBuildsCellsForThoseOnly)
{
    TableFixture fixture({5000});
    fixture.load();
    BVMacTableView& table = *fixture.table;
    const int64_t before = table.numberOfCellViews();
    // The rows filtered out take no room: all 5,000 lie in the part the table keeps built.
    table.filterRowsWithIndexPaths(QSet<BVIndexPath> {BVIndexPath(0, 10), BVIndexPath(0, 4000)});
    table.applyLayout();
    EXPECT_LE(table.numberOfCellViews(), before + 2);
    ASSERT_NE(table.cellForRowAtIndexPath(BVIndexPath(0, 4000)), nullptr);
    EXPECT_EQ(table.rectForRowAtIndexPath(BVIndexPath(0, 4000)).top(), 45);
    EXPECT_EQ(table.cellForRowAtIndexPath(BVIndexPath(0, 3000)), nullptr);
    // Moving down from the first row kept reaches the second, 3,990 rows further.
    table.performSelectRowAtIndexPath(BVIndexPath(0, 10));
    fixture.key(Qt::Key_Down);
    EXPECT_EQ(selection(table), QStringList {"(0,4000)"});
    // A filter that keeps every row again builds only what the view shows.
    table.filterRowsWithIndexPaths(std::nullopt);
    table.applyLayout();
    EXPECT_LE(table.visibleCells().size(), before + 2);
}

TEST(TableView, AWidthChangeReMeasuresRowsAndAHeightChangeDoesNot)
{
    TableFixture fixture({3});
    // Rows are taller in a narrow table.
    fixture.source.heightForWidth = [](double width) { return width < 250 ? 60.0 : 30.0; };
    fixture.load();
    BVMacTableView& table = *fixture.table;
    EXPECT_EQ(table.cachedCellHeightForRowWithIndexPath(BVIndexPath(0, 0)), 30);
    fixture.source.measured = 0;
    fixture.scrollView->setFrameSize(QSizeF(300, 300));
    EXPECT_EQ(fixture.source.measured, 0);
    EXPECT_EQ(table.frame().height(), 300);
    fixture.scrollView->setFrameSize(QSizeF(200, 300));
    EXPECT_GT(fixture.source.measured, 0);
    EXPECT_EQ(table.cachedCellHeightForRowWithIndexPath(BVIndexPath(0, 0)), 60);
    EXPECT_EQ(table.frame().width(), 200);
}

TEST(TableView, RowsOfAnOverflowingListAreMeasuredAgainOnlyWhenTheirWidthChanges)
{
    // The rows overflow, so they get the scroll view's width less the vertical scroller; a row's
    // height tells the width it was measured at.
    const auto heightForWidth = [](double width) { return std::floor(6000.0 / width); };
    struct Case {
        const char* what;
        QSizeF size;
        bool measuresAgain;
    };
    const Case cases[] = {
        {"taller", QSizeF(300, 600), false},
        {"taller by more than half a screen", QSizeF(300, 1000), false},
        {"shorter", QSizeF(300, 200), false},
        {"the same frame again", QSizeF(300, 440), false},
        {"narrower", QSizeF(200, 440), true},
        {"wider and shorter", QSizeF(420, 300), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableFixture fixture({200});
        fixture.source.heightForWidth = heightForWidth;
        fixture.load();
        BVMacTableView& table = *fixture.table;
        platform::ScrollView& scrollView = *fixture.scrollView;
        QSet<BVIndexPath> builtBefore;
        for (BVMacTableViewCell* cell : table.visibleCells())
            builtBefore.insert(cell->indexPath());
        fixture.source.measuredRows.clear();
        scrollView.setFrameSize(c.size);
        const double width = scrollView.contentSizeForFrameSize(c.size, false, true).width();
        // Rows coming into the area are measured as they are built; the question is whether
        // the rows built before are measured again.
        EXPECT_EQ(fixture.source.measuredRows.intersects(builtBefore), c.measuresAgain);
        EXPECT_EQ(table.frame().width(), width);
        const QList<BVMacTableViewCell*> cells = table.visibleCells();
        ASSERT_FALSE(cells.isEmpty());
        // Every row on screen is built, measured at that width and placed where its row lies.
        EXPECT_GE(table.rectForRowAtIndexPath(cells.last()->indexPath()).bottom(), c.size.height());
        for (BVMacTableViewCell* cell : cells) {
            EXPECT_EQ(table.cachedCellHeightForRowWithIndexPath(cell->indexPath()),
                      heightForWidth(width));
            EXPECT_EQ(cell->frame(), table.rectForRowAtIndexPath(cell->indexPath()));
        }
    }
}

// The first picture of a list needs only its visible rows; those half a screen above and below
// (built so that short scrolls find them) follow the first paint. A table in a window that is
// not on screen has nothing painted first and builds them at once.
TEST(TableView, RowsBeyondTheVisibleOnesFollowTheFirstPaint)
{
    const auto lastBuiltRect = [](BVMacTableView& table) {
        QRectF last;
        for (BVMacTableViewCell* cell : table.visibleCells())
            if (table.rectForRowAtIndexPath(cell->indexPath()).bottom() > last.bottom())
                last = table.rectForRowAtIndexPath(cell->indexPath());
        return last;
    };
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "not on screen");
        TableFixture fixture({100});
        if (shown) {
            ASSERT_TRUE(fixture.showOnScreen());
        }
        fixture.load();
        BVMacTableView& table = *fixture.table;
        const double visibleBottom = fixture.scrollView->documentVisibleRect().bottom();
        const QRectF last = lastBuiltRect(table);
        // Every visible row is built either way.
        EXPECT_GE(last.bottom(), visibleBottom);
        if (shown) {
            EXPECT_LT(last.top(), visibleBottom);
            ASSERT_TRUE(runEventLoopUntil(
                [&] { return lastBuiltRect(table).bottom() >= visibleBottom * 1.5; }));
        } else {
            EXPECT_GE(last.bottom(), visibleBottom * 1.5);
        }
    }
}

// A jump (the thumb dragged, End, a page key) to rows not built yet builds only the rows it
// shows before its picture; those half a screen above and below follow that picture. A short
// scroll onto rows built already tiles at once. Either way the rows built in the end, and their
// places, are those of a table that builds them all at once (one not on screen).
TEST(TableView, AJumpBuildsTheRowsItShowsFirstAndTheRowsAroundThemAfterItsPicture)
{
    const auto built = [](BVMacTableView& table) {
        QStringList rows;
        for (BVMacTableViewCell* cell : table.visibleCells())
            rows.append(at(cell->indexPath())
                        + QStringLiteral(" at %1").arg(cell->frame().top()));
        return rows.join(QStringLiteral(", ")).toStdString();
    };
    const auto shownRows = [](TableFixture& fixture) {
        const QRectF shown = fixture.scrollView->documentVisibleRect();
        QSet<int64_t> rows;
        for (double y = shown.top(); y < shown.bottom(); y += 1)
            if (auto path = fixture.table->indexPathForRowAtPoint(QPointF(1, y)))
                rows.insert(path->row());
        return rows;
    };
    // 2,000 rows of 45 points in a view of 440: a screen is about 10 rows.
    const struct {
        const char* name;
        double to; // where the view's top goes, in rows
        bool deferred;
    } cases[] = {
        {"thumb to the middle", 1000, true},
        {"to the end", 2000, true},
        {"a page down", 10, true},
        {"a short scroll onto built rows", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TableFixture shown({2000});
        ASSERT_TRUE(shown.showOnScreen());
        shown.load();
        TableFixture offScreen({2000});
        offScreen.load();
        // The first picture, then the rows around it.
        ASSERT_TRUE(
            runEventLoopUntil([&] { return built(*shown.table) == built(*offScreen.table); }));
        QSet<int64_t> before;
        for (BVMacTableViewCell* cell : shown.table->visibleCells())
            before.insert(cell->indexPath().row());

        for (TableFixture* fixture : {&shown, &offScreen})
            fixture->scrollView->scrollToPoint(QPointF(0, c.to * 45));
        const QSet<int64_t> wanted = shownRows(shown);
        ASSERT_FALSE(wanted.isEmpty());
        QSet<int64_t> now;
        for (BVMacTableViewCell* cell : shown.table->visibleCells())
            now.insert(cell->indexPath().row());
        // What the picture shows is built.
        EXPECT_TRUE(now.contains(wanted));
        if (c.deferred) {
            // Nothing beyond it was built for it.
            EXPECT_EQ(now - wanted - before, QSet<int64_t>());
            EXPECT_NE(built(*shown.table), built(*offScreen.table));
            ASSERT_TRUE(runEventLoopUntil(
                [&] { return built(*shown.table) == built(*offScreen.table); }));
        }
        EXPECT_EQ(built(*shown.table), built(*offScreen.table));
        EXPECT_EQ(shown.table->frame(), offScreen.table->frame());
    }
}

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// After the first picture the rows below it are built; measured, they make the table taller,
// but only below the part that shows. That part is not painted again, and the screen still
// holds what the window draws afresh.
TEST(TableView, RowsBuiltBelowThePictureAfterItLeaveItAsPainted)
{
    TableFixture fixture({200});
    // Rows measure taller than the table's estimate for rows not built yet.
    fixture.source.heightForWidth = [](double) { return 50.0; };
    ASSERT_TRUE(fixture.showOnScreen());
    fixture.load();
    const double before = fixture.table->frame().height();
    BVMacTableViewCell* first = fixture.table->visibleCells().value(0);
    ASSERT_NE(first, nullptr);
    PaintCounter counter;
    first->installEventFilter(&counter);
    ASSERT_TRUE(runEventLoopUntil([&] { return fixture.table->frame().height() != before; }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    const QImage onScreen = fixture.window.screen()->grabWindow(fixture.window.winId()).toImage();
    const QImage fresh = fixture.window.grab().toImage();
    ASSERT_FALSE(onScreen.isNull());
    EXPECT_TRUE(onScreen.convertToFormat(QImage::Format_RGB32)
                == fresh.convertToFormat(QImage::Format_RGB32));
}

TEST(TableView, RelayoutKeepsTheScrollPositionAndTheTableFillsTheScrollView)
{
    TableFixture fixture({100});
    fixture.load();
    BVMacTableView& table = *fixture.table;
    fixture.scrollView->scrollToPoint(QPointF(0, 900));
    table.setNeedsApplyLayout();
    EXPECT_EQ(fixture.scrollView->contentView()->boundsOrigin(), QPointF(0, 900));
    fixture.source.rows = {2};
    table.reloadData();
    EXPECT_EQ(table.frame().height(), fixture.scrollView->contentView()->frame().height());
}

TEST(TableView, ClicksSelectByMode)
{
    struct Case {
        const char* name;
        bool multiple;
        QList<std::pair<int, Qt::KeyboardModifiers>> clicks; // rows of section 0
        QStringList selected;
        QString focus;
    } cases[] = {
        {"single", false, {{1, {}}, {3, {}}}, {"(0,3)"}, "(0,3)"},
        {"command on single", false, {{1, {}}, {3, Qt::ControlModifier}}, {"(0,3)"}, "(0,3)"},
        {"command adds", true, {{1, {}}, {3, Qt::ControlModifier}}, {"(0,1)", "(0,3)"}, "(0,3)"},
        {"command removes", true, {{1, {}}, {3, Qt::ControlModifier}, {1, Qt::ControlModifier}},
         {"(0,3)"}, "(0,3)"},
        {"shift range", true, {{1, {}}, {4, Qt::ShiftModifier}},
         {"(0,1)", "(0,2)", "(0,3)", "(0,4)"}, "(0,1)"},
    };
    for (const Case& c : cases) {
        TableFixture fixture({6});
        fixture.table->setAllowsMultipleSelections(c.multiple);
        fixture.load();
        for (const auto& [row, modifiers] : c.clicks)
            fixture.click(BVIndexPath(0, row), modifiers);
        EXPECT_EQ(selection(*fixture.table), c.selected) << c.name;
        EXPECT_EQ(fixture.table->indexPathForSelectedRow()
                      ? at(*fixture.table->indexPathForSelectedRow())
                      : QString(),
                  c.focus)
            << c.name;
        EXPECT_EQ(fixture.delegateLog().filter("did select").size(), c.clicks.size()) << c.name;
    }
}

TEST(TableView, ShiftRangesGrowAndShrinkAcrossSections)
{
    TableFixture fixture({4, 2, 3});
    fixture.table->setAllowsMultipleSelections(true);
    fixture.load();
    BVMacTableView& table = *fixture.table;
    table.performSelectRowAtIndexPath(BVIndexPath(0, 2));
    table.didSelectRowAtIndexPath(BVIndexPath(2, 1), BVMacTableViewCell::SelectRange);
    EXPECT_EQ(selection(table), (QStringList{"(0,2)", "(0,3)", "(1,0)", "(1,1)", "(2,0)",
                                             "(2,1)"}));
    table.didSelectRowAtIndexPath(BVIndexPath(1, 0), BVMacTableViewCell::SelectRange);
    EXPECT_EQ(selection(table), (QStringList{"(0,2)", "(0,3)", "(1,0)"}));
    EXPECT_FALSE(table.cellForRowAtIndexPath(BVIndexPath(2, 1))->isSelected());
    // Backwards from the anchor.
    table.didSelectRowAtIndexPath(BVIndexPath(0, 0), BVMacTableViewCell::SelectRange);
    EXPECT_EQ(selection(table), (QStringList{"(0,0)", "(0,1)", "(0,2)"}));
    // Select all takes every row that is not filtered; the delegate hears nothing.
    fixture.source.log.clear();
    table.filterRowsWithIndexPaths(QSet<BVIndexPath>{BVIndexPath(0, 0), BVIndexPath(2, 2)});
    table.selectAllCells();
    EXPECT_EQ(selection(table), (QStringList{"(0,0)", "(2,2)"}));
    EXPECT_TRUE(fixture.delegateLog().isEmpty());
}

TEST(TableView, KeysMoveTheSelectionAlsoToRowsNotBuiltYet)
{
    struct Case {
        const char* name;
        std::vector<int64_t> rows;
        BVIndexPath start;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool multiple;
        bool leftRight;
        QStringList selected;
        QString focus; // the first responder's row; empty: the start row keeps it
    } cases[] = {
        {"down", {5, 3}, {0, 4}, Qt::Key_Down, {}, false, false, {"(1,0)"}, "(1,0)"},
        {"up across", {5, 3}, {1, 0}, Qt::Key_Up, {}, false, false, {"(0,4)"}, "(0,4)"},
        {"down at the end", {5, 3}, {1, 2}, Qt::Key_Down, {}, false, false, {"(1,2)"}, {}},
        {"shift-down at the end", {5, 3}, {1, 2}, Qt::Key_Down, Qt::ShiftModifier, true, false,
         {"(1,2)"}, {}},
        {"shift-down", {5, 3}, {0, 3}, Qt::Key_Down, Qt::ShiftModifier, true, false,
         {"(0,3)", "(0,4)"}, "(0,4)"},
        {"shift-down, single selection", {5, 3}, {0, 3}, Qt::Key_Down, Qt::ShiftModifier, false,
         false, {"(0,3)"}, {}},
        {"right into a shorter section", {6, 0, 3}, {0, 5}, Qt::Key_Right, {}, false, true,
         {"(2,2)"}, "(2,2)"},
        {"left", {6, 0, 3}, {2, 1}, Qt::Key_Left, {}, false, true, {"(0,1)"}, "(0,1)"},
        {"right without support", {6, 3}, {0, 1}, Qt::Key_Right, {}, false, false, {"(0,1)"}, {}},
    };
    for (bool far : {false, true}) {
        for (const Case& c : cases) {
            // Far: every row of the start's section and of the ones after it is 600 rows apart,
            // so the target is off screen and not built.
            std::vector<int64_t> rows = c.rows;
            TableFixture fixture(rows);
            fixture.table->setAllowsMultipleSelections(c.multiple);
            fixture.table->setSupportsLeftRightCursorMovement(c.leftRight);
            if (far)
                fixture.source.heightForWidth = [](double) { return 600.0; };
            fixture.load();
            BVMacTableView& table = *fixture.table;
            table.performSelectRowAtIndexPath(c.start);
            table.scrollRowToVisible(c.start);
            const QString name = QString::fromLatin1(c.name) + (far ? " (far)" : "");
            fixture.source.log.clear();
            fixture.key(c.key, c.modifiers);
            EXPECT_EQ(selection(table), c.selected) << name.toStdString();
            auto* focus = qobject_cast<BVMacTableViewCell*>(fixture.window.firstResponder());
            ASSERT_NE(focus, nullptr) << name.toStdString();
            EXPECT_EQ(at(focus->indexPath()), c.focus.isEmpty() ? at(c.start) : c.focus)
                << name.toStdString();
            EXPECT_EQ(fixture.delegateLog().filter("did select").size(),
                      c.focus.isEmpty() ? 0 : 1)
                << name.toStdString();
            // The focused row is shown.
            EXPECT_TRUE(fixture.scrollView->documentVisibleRect().intersects(focus->frame()))
                << name.toStdString();
        }
    }
}

TEST(TableView, HomeEndAndThePageKeysMoveTheSelectionWithTheList)
{
    // 100 rows of 20 points, 21 apart, in a view 440 high: Page Down goes to the last row wholly
    // in view, then a page on; Page Up undoes it.
    TableFixture fixture({100});
    fixture.table->setRowHeight(20);
    fixture.load();
    BVMacTableView& table = *fixture.table;
    ASSERT_DOUBLE_EQ(table.rectForRowAtIndexPath(BVIndexPath(0, 1)).top(), 21);
    table.performSelectRowAtIndexPath(BVIndexPath(0, 0));
    const struct {
        int key;
        int64_t selected;
    } steps[] = {
        {Qt::Key_PageDown, 20}, {Qt::Key_PageDown, 40}, {Qt::Key_PageUp, 20},
        {Qt::Key_PageUp, 0},    {Qt::Key_End, 99},      {Qt::Key_PageDown, 99},
        {Qt::Key_PageUp, 79},   {Qt::Key_Home, 0},      {Qt::Key_PageUp, 0},
    };
    for (const auto& step : steps) {
        fixture.key(step.key);
        const QString expected = at(BVIndexPath(0, step.selected));
        const std::string name = std::to_string(step.key) + " to " + expected.toStdString();
        EXPECT_EQ(selection(table), QStringList{expected}) << name;
        auto* focus = qobject_cast<BVMacTableViewCell*>(fixture.window.firstResponder());
        ASSERT_NE(focus, nullptr) << name;
        EXPECT_EQ(at(focus->indexPath()), expected) << name;
        // The list follows: the selected row is wholly in view.
        const QRectF visible = fixture.scrollView->documentVisibleRect();
        const QRectF row = table.rectForRowAtIndexPath(BVIndexPath(0, step.selected));
        EXPECT_TRUE(visible.top() <= row.top() && row.bottom() <= visible.bottom())
            << name << " row " << row.top() << " in " << visible.top() << ".." << visible.bottom();
    }
}

TEST(TableView, DownWithTheTableFocusedSelectsTheFirstShownRowSilently)
{
    TableFixture fixture({0, 4});
    fixture.load();
    BVMacTableView& table = *fixture.table;
    table.filterRowsWithIndexPaths(QSet<BVIndexPath>{BVIndexPath(1, 2), BVIndexPath(1, 3)});
    ASSERT_TRUE(fixture.window.makeFirstResponder(&table));
    fixture.key(Qt::Key_Down);
    EXPECT_EQ(selection(table), QStringList{"(1,2)"});
    EXPECT_EQ(fixture.window.firstResponder(), table.cellForRowAtIndexPath(BVIndexPath(1, 2)));
    EXPECT_TRUE(fixture.delegateLog().isEmpty());
    // With every row after it filtered, Down goes nowhere.
    fixture.key(Qt::Key_Down);
    fixture.key(Qt::Key_Down);
    EXPECT_EQ(selection(table), QStringList{"(1,3)"});
    // The table taking focus hands it to the selected row.
    fixture.window.makeFirstResponder(nullptr);
    ASSERT_TRUE(fixture.window.makeFirstResponder(&table));
    EXPECT_EQ(fixture.window.firstResponder(), table.cellForRowAtIndexPath(BVIndexPath(1, 3)));
}

TEST(TableView, BackgroundClicksClearTheSelectionAndEscapeLeavesTheTable)
{
    for (bool clears : {true, false}) {
        TableFixture fixture({2});
        fixture.table->setClearSelectionOnBackgroundClick(clears);
        fixture.load();
        fixture.click(BVIndexPath(0, 1));
        sendClick(fixture.table, QPointF(10, 300), fixture.timestamp += 1000);
        EXPECT_EQ(selection(*fixture.table).size(), clears ? 0 : 1);
        EXPECT_EQ(fixture.table->clickLocation(), QPointF(10, 300));
    }
    TableFixture fixture({2});
    fixture.load();
    fixture.click(BVIndexPath(0, 1));
    fixture.key(Qt::Key_Escape);
    EXPECT_EQ(fixture.delegateLog().last(), QStringLiteral("exit"));
}

TEST(TableView, ContextMenusOnlyForASingleSelection)
{
    TableFixture fixture({4});
    fixture.table->setAllowsMultipleSelections(true);
    fixture.load();
    BVMacTableView& table = *fixture.table;
    BVMacTableViewCell* cell = table.cellForRowAtIndexPath(BVIndexPath(0, 1));
    table.performSelectRowAtIndexPath(BVIndexPath(0, 1));
    EXPECT_NE(table.contextMenuForCell(cell), nullptr);
    table.didSelectRowAtIndexPath(BVIndexPath(0, 2), BVMacTableViewCell::SelectAdd);
    EXPECT_EQ(table.contextMenuForCell(cell), nullptr);
    EXPECT_NE(table.contextMenuForAccessoryViewOfCell(cell), nullptr);
}

TEST(TableView, ADataSourceWithOnlyTheRequiredOperationsLoadsSelectsAndDraws)
{
    TableFixture fixture({3, 2});
    fixture.table->setDelegate(nullptr);
    fixture.source.optional = 0;
    fixture.load();
    BVMacTableView& table = *fixture.table;
    fixture.click(BVIndexPath(0, 2));
    fixture.key(Qt::Key_Down);
    EXPECT_EQ(selection(table), QStringList{"(1,0)"});
    fixture.key(Qt::Key_Backspace);
    EXPECT_EQ(table.numberOfRowsInSection(1), 2);
    EXPECT_FALSE(table.cellCanInlineInsert(table.cellForRowAtIndexPath(BVIndexPath(1, 0))));
    const QImage image = table.grab(QRect(0, 0, 100, 100)).toImage();
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::white));
}
