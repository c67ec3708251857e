// The task row and the Inbox on screen: configuring, laying out and painting one row 800 points
// wide; the Inbox of the 100,000-task world (about 10,000 rows) in a 1000 x 700 window: its first
// load (time, cells alive, memory per built row) and one frame of a 40-point scroll step, the
// whole window painted as the screen would be. The boards (Organize, Calendar) build a note per
// visible task, about 50 at once: one note built, and each board's first load and paint.
#include "TaskWorld.h"

#include "core/Log.h"
#include "overview/BVCalendarOverviewController.h"
#include "overview/BVInboxTasksOverviewController.h"
#include "overview/BVOrganizeOverviewController.h"
#include "platform/ScrollView.h"
#include "platform/Window.h"
#include "screens/BVMacCalendarOverviewDelegate.h"
#include "screens/BVMacGeneralTaskOverviewCell.h"
#include "screens/BVMacMoreTasksOverviewDelegate.h"
#include "screens/BVMacOrganizeOverviewDelegate.h"
#include "screens/BVMacOrganizeTaskOverviewCell.h"
#include "screens/BVMacTabularOverview.h"
#include "toolkit/BVMacBrivantaColorManager.h"
#include "toolkit/BVMacImageManager.h"
#include "values/BVColorManager.h"
#include "values/BVImageManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

const QSize kWindow(1000, 700);

TaskWorld& world()
{
    static TaskWorld world("task-rows-bench.sql");
    return world;
}

void installLook()
{
    BVColorManager::setInstance(std::make_shared<BVMacBrivantaColorManager>());
    BVImageManager::setInstance(std::make_shared<BVMacImageManager>());
}

// Bytes of the heap in use.
double heapInUse()
{
    return double(mallinfo2().uordblks);
}

std::shared_ptr<BVTask> rowTask(int n)
{
    auto task = BVObjectManager::newTask();
    task->setName(QStringLiteral("Call the plumber about the kitchen sink, take %1").arg(n));
    task->setNotes(QStringLiteral("Ask about the price first; the number is on the fridge."));
    task->setDue(EXDateFactory::tomorrow(EXCalendar::currentCalendar()).addDays(n % 3));
    task->setAssignedToName(QStringLiteral("Ann"));
    task->setPriority(n % 5);
    task->setProjectRef(3);
    return task;
}

// Paints the row when `paint` is set: the whole road, or configuring and laying out alone.
void configureRows(benchmark::State& state, bool paint)
{
    world();
    installLook();
    BVMacTaskOverviewCell::setAlwaysShowNotes(true);
    platform::Window window(QSizeF(800, 200));
    auto* cell = new BVMacGeneralTaskOverviewCell(BVIndexPath(0, 0), true, false);
    window.contentView()->addSubview(cell);
    const std::shared_ptr<BVTask> tasks[] = {rowTask(1), rowTask(2)};
    QImage image(800, 100, QImage::Format_ARGB32_Premultiplied);
    int n = 0;
    for (auto _ : state) {
        cell->configureWithTask(tasks[n++ % 2]);
        cell->setFrame(QRectF(QPointF(0, 0), cell->sizeForCellWidth(800, 44, false)));
        cell->setNeedsApplyLayout();
        if (paint) {
            QPainter painter(&image);
            cell->render(&painter);
        }
    }
    state.counters["height"] = cell->frame().height();
    BVMacTaskOverviewCell::setAlwaysShowNotes(false);
}

void BM_ConfigureLayOutAndPaintARow(benchmark::State& state)
{
    configureRows(state, true);
}
BENCHMARK(BM_ConfigureLayOutAndPaintARow)->Unit(benchmark::kMicrosecond);

void BM_ConfigureAndLayOutARow(benchmark::State& state)
{
    configureRows(state, false);
}
BENCHMARK(BM_ConfigureAndLayOutARow)->Unit(benchmark::kMicrosecond);

// A task as most rows show one: a name, a project and a priority; no date, notes or assignee.
std::shared_ptr<BVTask> plainRowTask(int n)
{
    auto task = BVObjectManager::newTask();
    task->setName(QStringLiteral("Call the plumber about the kitchen sink, take %1").arg(n));
    task->setPriority(n % 5);
    task->setProjectRef(3);
    return task;
}

// A row built as a list builds one coming into view: a new cell made, filled with a task, placed
// in the window at its measured height and laid out; then taken away again. Argument: 0 a task
// with every field shown (due date, notes, assignee), 1 a plain one, 2 a plain one as a note of
// the Organize board (with its strip) and 3 of the Calendar.
void BM_BuildARow(benchmark::State& state)
{
    world();
    installLook();
    platform::Window window(QSizeF(800, 200));
    const bool plain = state.range(0) >= 1;
    const std::shared_ptr<BVTask> tasks[] = {plain ? plainRowTask(1) : rowTask(1),
                                             plain ? plainRowTask(2) : rowTask(2)};
    BVMacOrganizeOverviewDelegate organize;
    BVMacCalendarOverviewDelegate calendar;
    int n = 0;
    double widgets = 0;
    for (auto _ : state) {
        BVMacTaskOverviewCell* cell = nullptr;
        switch (state.range(0)) {
        case 2:
            cell = organize.createTaskCell(BVIndexPath(0, 0));
            break;
        case 3:
            cell = calendar.createTaskCell(BVIndexPath(0, 0));
            break;
        default:
            cell = new BVMacGeneralTaskOverviewCell(BVIndexPath(0, 0), true, false);
        }
        cell->configureWithTask(tasks[n++ % 2]);
        window.contentView()->addSubview(cell);
        cell->setFrame(QRectF(QPointF(0, 0), cell->sizeForCellWidth(800, 44, false)));
        widgets = double(cell->findChildren<QWidget*>().size() + 1);
        cell->removeFromSuperview();
        delete cell;
    }
    state.counters["widgets"] = widgets;
}
BENCHMARK(BM_BuildARow)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

struct Inbox {
    Inbox() : window(QSizeF(kWindow))
    {
        world();
        installLook();
        view = static_cast<BVMacTabularOverview*>(delegate.createOverviewForToolWithIdentifier(
            QStringLiteral("inbox"), QRectF(QPointF(0, 0), QSizeF(kWindow))));
        window.contentView()->addSubview(view);
        view->setDelegate(&delegate);
        controller = std::make_shared<BVInboxTasksOverviewController>();
        view->setController(controller);
        controller->overviewDidLoad();
        controller->overviewWillAppear();
        controller->overviewDidAppear();
    }
    ~Inbox() { view->setController(nullptr); }
    void paint(QImage& frame)
    {
        QPainter painter(&frame);
        window.render(&painter);
    }

    BVMacMoreTasksOverviewDelegate delegate;
    platform::Window window;
    BVMacTabularOverview* view = nullptr;
    std::shared_ptr<BVInboxTasksOverviewController> controller;
};

void BM_InboxFirstLoad(benchmark::State& state)
{
    world();
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    double cells = 0, rows = 0, perRow = 0;
    for (auto _ : state) {
        Inbox inbox;
        inbox.paint(frame);
        BVMacTableView* table = inbox.view->overviewTableView();
        cells = double(table->numberOfCellViews());
        rows = double(table->numberOfRowsInSection(0));
        // Memory of one more built row: a new cell configured, laid out and painted.
        state.PauseTiming();
        const double before = heapInUse();
        {
            std::vector<std::unique_ptr<BVMacTableViewCell>> extra;
            for (int i = 0; i < 20; ++i) {
                extra.emplace_back(inbox.delegate.overviewCellForIndexPath(BVIndexPath(0, i)));
                inbox.controller->configureOverviewCell(
                    dynamic_cast<BVOverviewCell*>(extra.back().get()), BVIndexPath(0, i));
                extra.back()->setFrame(QRectF(0, 0, 1000, 44));
                QPainter painter(&frame);
                extra.back()->render(&painter);
            }
            perRow = (heapInUse() - before) / 20;
        }
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["cells_alive"] = cells;
    state.counters["bytes_per_built_row"] = perRow;
}
BENCHMARK(BM_InboxFirstLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InboxScrollFrame(benchmark::State& state)
{
    Inbox inbox;
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    inbox.paint(frame);
    BVMacTableView* table = inbox.view->overviewTableView();
    platform::ScrollView* scroll = inbox.view->overviewScrollView();
    double y = 0;
    int64_t most = 0;
    for (auto _ : state) {
        y += 40;
        if (y >= table->frame().height() - kWindow.height())
            y = 0;
        scroll->scrollToPoint(QPointF(0, y));
        inbox.paint(frame);
        most = std::max(most, table->numberOfCellViews());
    }
    state.counters["rows"] = double(table->numberOfRowsInSection(0));
    state.counters["cells_most"] = double(most);
}
BENCHMARK(BM_InboxScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(2000);

// A board in a 1280 x 800 window as a first visit shows it: the screen made, the controller's
// load and appearance (the lists read, the visible notes built) and the first paint.
template<typename Delegate, typename Controller>
struct Board {
    explicit Board(const QString& tool) : window(QSizeF(1280, 800))
    {
        world();
        installLook();
        view = delegate.createOverviewForToolWithIdentifier(tool, QRectF(0, 0, 1280, 800));
        window.contentView()->addSubview(view);
        view->setDelegate(&delegate);
        controller = std::make_shared<Controller>();
        view->setController(controller);
        controller->overviewDidLoad();
        controller->overviewWillAppear();
        controller->overviewDidAppear();
    }
    ~Board() { view->setController(nullptr); }

    Delegate delegate;
    platform::Window window;
    BVMacOverview* view = nullptr;
    std::shared_ptr<Controller> controller;
};

template<typename Delegate, typename Controller>
void measureBoardFirstLoad(benchmark::State& state, const QString& tool)
{
    world();
    QImage frame(QSize(1280, 800), QImage::Format_ARGB32_Premultiplied);
    double cells = 0;
    for (auto _ : state) {
        Board<Delegate, Controller> board(tool);
        QPainter painter(&frame);
        board.window.render(&painter);
        cells = double(static_cast<BVMacTabularOverview*>(board.view)->overviewTableView()->numberOfCellViews());
    }
    state.counters["cells_alive"] = cells;
}

void BM_OrganizeFirstLoad(benchmark::State& state)
{
    measureBoardFirstLoad<BVMacOrganizeOverviewDelegate, BVOrganizeOverviewController>(
        state, QStringLiteral("organize"));
}
BENCHMARK(BM_OrganizeFirstLoad)->Unit(benchmark::kMillisecond);

void BM_CalendarFirstLoad(benchmark::State& state)
{
    measureBoardFirstLoad<BVMacCalendarOverviewDelegate, BVCalendarOverviewController>(
        state, QStringLiteral("calendar"));
}
BENCHMARK(BM_CalendarFirstLoad)->Unit(benchmark::kMillisecond);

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
