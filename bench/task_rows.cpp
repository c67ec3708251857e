// The task row and the Inbox on screen: configuring, laying out and painting one row 800 points
// wide; the Inbox of the 100,000-task world (about 10,000 rows) in a 1000 x 700 window: its first
// load (time, cells alive, memory per built row) and one frame of a 40-point scroll step, the
// whole window painted as the screen would be.
#include "TaskWorld.h"

#include "overview/BVInboxTasksOverviewController.h"
#include "platform/Log.h"
#include "platform/ScrollView.h"
#include "platform/Window.h"
#include "screens/BVMacGeneralTaskOverviewCell.h"
#include "screens/BVMacMoreTasksOverviewDelegate.h"
#include "screens/BVMacTabularOverview.h"
#include "toolkit/BVMacBrivantaColorManager.h"
#include "toolkit/BVMacImageManager.h"
#include "values/BVColorManager.h"
#include "values/BVImageManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <unistd.h>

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

// Resident memory of the process in bytes.
double residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) : 0;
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

void BM_ConfigureLayOutAndPaintARow(benchmark::State& state)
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
        QPainter painter(&image);
        cell->render(&painter);
    }
    state.counters["height"] = cell->frame().height();
    BVMacTaskOverviewCell::setAlwaysShowNotes(false);
}
BENCHMARK(BM_ConfigureLayOutAndPaintARow)->Unit(benchmark::kMicrosecond);

struct Inbox {
    Inbox()
        : window(QSizeF(kWindow))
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
        const double before = residentBytes();
        Inbox inbox;
        inbox.paint(frame);
        BVMacTableView* table = inbox.view->overviewTableView();
        cells = double(table->numberOfCellViews());
        rows = double(table->numberOfRowsInSection(0));
        perRow = (residentBytes() - before) / std::max(1.0, cells);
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
