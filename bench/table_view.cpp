// A task list of 100,000 rows in two sections, each row a label and an icon: the time to load
// it, and the time per frame while it scrolls to the end one screen at a time, every frame
// painted into an image as the screen would be (also the cells alive at the end); and the time
// to insert or delete one row, and one section of 20 rows, in view, and to move or delete a row
// while every row is selected.
#include "core/Log.h"
#include "platform/Image.h"
#include "platform/ScrollView.h"
#include "platform/Window.h"
#include "toolkit/BVMacImageView.h"
#include "toolkit/BVMacTableView.h"
#include "toolkit/BVMacTextField.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <functional>

#include <benchmark/benchmark.h>

namespace {

constexpr int64_t kRowsPerSection = 50000;
const QSizeF kScreen(600, 800);

class TaskRow : public BVMacTableViewCell {
public:
    explicit TaskRow(const BVIndexPath& path)
        : BVMacTableViewCell(path)
    {
        icon = createIconView();
        icon->setImage(platform::Image::named(QStringLiteral("table-dragging-cell")));
        title = createLabelView();
        contentView()->addSubview(icon);
        contentView()->addSubview(title);
    }
    void layoutContentView(const QRectF& rect) override
    {
        icon->setFrame(QRectF(6, 6, 32, 32));
        title->setFrame(QRectF(44, 12, std::max(0.0, rect.width() - 50), 20));
    }
    BVMacImageView* icon;
    BVMacTextField* title;
};

class Source : public BVMacTableViewDataSource {
public:
    BVMacTableViewCell* cellForRowAtIndexPath(BVMacTableView*, const BVIndexPath& path,
                                              BVMacTableViewCell* reusable) override
    {
        auto* row = dynamic_cast<TaskRow*>(reusable);
        if (!row)
            row = new TaskRow(path);
        row->title->setStringValue(QStringLiteral("Task %1 of section %2")
                                       .arg(path.row())
                                       .arg(path.section()));
        return row;
    }
    int64_t numberOfSectionsInTableView(BVMacTableView*) override { return int64_t(rows.size()); }
    QString titleForHeaderInSection(BVMacTableView*, int64_t section) override
    {
        return section == 0 ? QStringLiteral("Today") : QStringLiteral("Later");
    }
    int64_t numberOfRowsInSection(BVMacTableView*, int64_t section) override
    {
        return rows[size_t(section)];
    }
    std::vector<int64_t> rows{kRowsPerSection, kRowsPerSection};
};

struct List {
    List()
        : window(kScreen)
    {
        scrollView = new platform::ScrollView(QRectF(QPointF(0, 0), kScreen));
        scrollView->setHasVerticalScroller(true);
        window.contentView()->addSubview(scrollView);
        table = new BVMacTableView(QRectF(QPointF(0, 0), kScreen));
        table->setRowSeparatorColor(Qt::lightGray);
        scrollView->setDocumentView(table);
        table->setDataSource(&source);
    }
    Source source;
    platform::Window window;
    platform::ScrollView* scrollView;
    BVMacTableView* table;
};

void BM_Reload(benchmark::State& state)
{
    List list;
    for (auto _ : state)
        list.table->reloadData();
    state.counters["cells"] = double(list.table->numberOfCellViews());
}
BENCHMARK(BM_Reload)->Unit(benchmark::kMillisecond);

void BM_ScrollFrame(benchmark::State& state)
{
    List list;
    list.table->reloadData();
    QImage frame(kScreen.toSize(), QImage::Format_ARGB32_Premultiplied);
    const double screen = list.scrollView->contentView()->frame().height();
    double y = 0;
    int64_t most = 0;
    for (auto _ : state) {
        y += screen;
        if (y >= list.table->frame().height())
            y = 0;
        list.scrollView->scrollToPoint(QPointF(0, y));
        QPainter painter(&frame);
        list.window.render(&painter);
        most = std::max(most, list.table->numberOfCellViews());
    }
    state.counters["cells_at_end"] = double(list.table->numberOfCellViews());
    state.counters["cells_most"] = double(most);
}
// About 100,000 rows of 45 points, 800 points a screen: one pass from the top to the end.
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(5700);

// One change and its undoing per iteration; only the change is timed. The table is scrolled to
// the middle of the first section, where rows change; `prepare` runs once then, and the undoing
// runs once first when it makes what the change takes away.
template <class Change, class Undo>
void timeChange(benchmark::State& state, Change change, Undo undo, bool undoFirst,
                const std::function<void(List&)>& prepare = {})
{
    List list;
    list.table->reloadData();
    list.scrollView->scrollToPoint(QPointF(0, 45.0 * kRowsPerSection / 2));
    if (prepare)
        prepare(list);
    if (undoFirst)
        undo(list);
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        change(list);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        undo(list);
    }
    int64_t rows = 0;
    for (int64_t s = 0; s < list.table->numberOfSections(); ++s)
        rows += list.table->numberOfRowsInSection(s);
    state.counters["rows"] = double(rows);
    state.counters["selected"] = double(list.table->allIndexPathsForSelectedRows().size());
}

const BVIndexPath kMiddle(0, kRowsPerSection / 2 + 3);

void insertRow(List& list)
{
    ++list.source.rows[0];
    list.table->insertRowsAtIndexPaths({kMiddle});
}

void deleteRow(List& list)
{
    --list.source.rows[0];
    list.table->deleteRowsAtIndexPaths({kMiddle});
}

void insertSection(List& list)
{
    list.source.rows.insert(list.source.rows.begin() + 1, 20);
    list.table->insertSections({1});
}

void deleteSection(List& list)
{
    list.source.rows.erase(list.source.rows.begin() + 1);
    list.table->deleteSections({1});
}

void BM_InsertRow(benchmark::State& state)
{
    timeChange(state, insertRow, deleteRow, false);
}
BENCHMARK(BM_InsertRow)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DeleteRow(benchmark::State& state)
{
    timeChange(state, deleteRow, insertRow, true);
}
BENCHMARK(BM_DeleteRow)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_InsertSection(benchmark::State& state)
{
    timeChange(state, insertSection, deleteSection, false);
}
BENCHMARK(BM_InsertSection)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DeleteSection(benchmark::State& state)
{
    timeChange(state, deleteSection, insertSection, true);
}
BENCHMARK(BM_DeleteSection)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A row taken a few rows further and back, as a changed task takes its place among its equals,
// while Select All holds every row: the selection goes with the rows.
void moveRowDown(List& list)
{
    list.table->moveRowAtIndexPath(kMiddle, BVIndexPath(0, kMiddle.row() + 5));
}

void moveRowUp(List& list)
{
    list.table->moveRowAtIndexPath(BVIndexPath(0, kMiddle.row() + 5), kMiddle);
}

void selectAll(List& list)
{
    list.table->setAllowsMultipleSelections(true);
    list.table->selectAllCells();
}

void BM_MoveRowWithEveryRowSelected(benchmark::State& state)
{
    timeChange(state, moveRowDown, moveRowUp, false, selectAll);
}
BENCHMARK(BM_MoveRowWithEveryRowSelected)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DeleteRowWithEveryRowSelected(benchmark::State& state)
{
    timeChange(state, deleteRow, insertRow, true, selectAll);
}
BENCHMARK(BM_DeleteRowWithEveryRowSelected)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The table's own timing lines would drown the figures.
    platform::setLogSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
