#include "app/main/BVTestProbe.h"

#include "app/BVBrivantaApplicationDelegate.h"
#include "app/BVMacSourceListCell.h"
#include "app/BVMainWindow.h"
#include "model/BVCategory.h"
#include "model/BVObjectList.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "overview/BVBaseTasksOverviewController.h"
#include "overview/BVBrivantaOverviewController.h"
#include "overview/BVOverviewModel.h"
#include "overview/BVTasksOverviewModel.h"
#include "overview/BVTool.h"
#include "overview/BVToolManager.h"
#include "platform/Button.h"
#include "platform/SearchField.h"
#include "restservice/EXRESTService.h"
#include "screens/BVMacProgress.h"
#include "screens/BVMacProgressSheet.h"
#include "screens/BVMacTabularOverview.h"
#include "screens/BVMacToggleToolbar.h"
#include "screens/BVMacToggleToolbarButton.h"
#include "toolkit/BVMacTableView.h"
#include "toolkit/BVMacTableViewCell.h"
#include "toolkit/BVMacTextField.h"
#include "values/EXLocalizable.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

BVTestProbe*
BVTestProbe::createIfRequested(BVBrivantaApplicationDelegate* delegate, QObject* parent)
{
    if (qEnvironmentVariableIsEmpty("BRIVANTA_PROBE"))
        return nullptr;
    return new BVTestProbe(delegate, parent);
}

BVTestProbe::BVTestProbe(BVBrivantaApplicationDelegate* delegate, QObject* parent)
    : QObject(parent), delegate_(delegate)
{
    qApp->installEventFilter(this);
    connect(delegate, &BVBrivantaApplicationDelegate::screenChanged, this,
            &BVTestProbe::scheduleReport);
}

double BVTestProbe::millisecondsSinceProcessStart()
{
    // Field 22 of /proc/self/stat: the start time in clock ticks since boot.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    const double ticks = fields.at(19).toDouble();
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double uptimeMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    return uptimeMs - ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

void BVTestProbe::mark(const char* stage)
{
    if (!qEnvironmentVariableIsEmpty("BRIVANTA_PROBE"))
        line(QStringLiteral("probe stage %1 %2")
                 .arg(QLatin1String(stage))
                 .arg(millisecondsSinceProcessStart(), 0, 'f', 1));
}

void BVTestProbe::line(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

bool BVTestProbe::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !delegate_)
        return false;
    if (auto* menu = qobject_cast<QMenu*>(widget);
        menu && event->type() == QEvent::Paint && !reportedMenus_.contains(menu)) {
        // Once it is drawn, clicks reach its items.
        reportedMenus_.insert(menu);
        connect(menu, &QMenu::aboutToHide, this, [this, menu] { reportedMenus_.remove(menu); });
        QTimer::singleShot(0, menu, [menu] {
            for (QAction* action : menu->actions())
                if (!action->isSeparator())
                    point(QStringLiteral("menu ") + action->text(), menu,
                          menu->actionGeometry(action));
            line(QStringLiteral("probe menu shown"));
        });
    }
    switch (event->type()) {
    case QEvent::Paint:
        if (!firstPaintReported_ && widget->window() == delegate_->window()) {
            firstPaintReported_ = true;
            // After this paint reached the screen: the next turn of the event loop.
            QTimer::singleShot(0, this, [] {
                line(QStringLiteral("probe first-paint %1")
                         .arg(millisecondsSinceProcessStart(), 0, 'f', 1));
            });
        }
        break;
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
        // What a key or a click did in the main window (a row typed and entered, a status
        // changed) shows in the next report.
        if (widget->window() == delegate_->window())
            scheduleReport();
        break;
    case QEvent::Show:
        // A progress sheet's texts change while it shows.
        if (auto* sheet = qobject_cast<BVMacProgressSheet*>(widget); sheet && sheet->progress())
            connect(sheet->progress(), &BVMacProgress::textChanged, this,
                    &BVTestProbe::scheduleReport, Qt::UniqueConnection);
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
        // Windows, and the rows of the main window, which come, go and move when a list
        // changes by itself (a row leaving after its status changed).
        if (widget->isWindow() || widget->window() == delegate_->window())
            scheduleReport();
        break;
    default:
        break;
    }
    return false;
}

void BVTestProbe::scheduleReport()
{
    if (reportScheduled_)
        return;
    reportScheduled_ = true;
    // Once the switch or change has settled and its rows are built.
    QTimer::singleShot(0, this, [this] {
        reportScheduled_ = false;
        report();
    });
}

void BVTestProbe::report()
{
    const auto tool = BVToolManager::activeTool();
    line(QStringLiteral("probe tool ") + (tool ? tool->identifier() : QStringLiteral("-")));
    QStringList titles;
    auto* view = tool ? dynamic_cast<BVMacTabularOverview*>(tool->overview()) : nullptr;
    auto* controller
        = view ? dynamic_cast<BVBaseTasksOverviewController*>(view->controller()) : nullptr;
    if (controller && controller->tasksModel()) {
        QList<BVMacTableViewCell*> cells = view->overviewTableView()->visibleCells();
        std::sort(cells.begin(), cells.end(), [](BVMacTableViewCell* a, BVMacTableViewCell* b) {
            return a->indexPath() < b->indexPath();
        });
        for (BVMacTableViewCell* cell : cells) {
            if (controller->tasksModel()->taskAtIndexPathIsPlaceholder(cell->indexPath()))
                continue;
            if (const auto task = controller->tasksModel()->taskAtIndexPath(cell->indexPath()))
                titles << task->name();
        }
    }
    line(QStringLiteral("probe rows ") + titles.join(QLatin1Char('|')));
    if (controller && controller->tasksModel()) {
        for (BVMacTableViewCell* cell : view->overviewTableView()->visibleCells()) {
            const auto task
                = controller->tasksModel()->taskAtIndexPathIsPlaceholder(cell->indexPath())
                ? nullptr
                : controller->tasksModel()->taskAtIndexPath(cell->indexPath());
            if (!task)
                continue;
            if (cell->hasVisibleAccessoryView())
                point(QStringLiteral("status ") + task->name(), cell->accessoryView(),
                      cell->accessoryView()->rect());
            point(QStringLiteral("row ") + task->name(), cell, cell->rect());
        }
    }
    reportPoints();
    if (view && view->controller())
        line(QStringLiteral("probe title ") + view->controller()->overviewTitle());
    reportNavigationRows(view);
    const auto& service = delegate_ ? delegate_->brivantaService() : nullptr;
    if (service && service->isListening())
        line(QStringLiteral("probe sync-port %1").arg(service->listeningPort()));
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        const QRect frame = window->geometry();
        const QString name = window->objectName().isEmpty()
            ? QString::fromLatin1(window->metaObject()->className())
            : window->objectName();
        line(QStringLiteral("probe window %1 %2 %3 %4 %5")
                 .arg(name)
                 .arg(frame.x())
                 .arg(frame.y())
                 .arg(frame.width())
                 .arg(frame.height()));
        if (auto* sheet = qobject_cast<BVMacProgressSheet*>(window); sheet && sheet->progress())
            line(QStringLiteral("probe progress %1|%2")
                     .arg(sheet->progress()->messageLabel()->stringValue(),
                          sheet->progress()->descriptionLabel()->stringValue()));
    }
    line(QStringLiteral("probe end"));
}

void BVTestProbe::point(const QString& name, const QWidget* widget, const QRectF& local)
{
    const QPoint global = widget->mapToGlobal(local.center().toPoint());
    line(QStringLiteral("probe point %1 %2 %3").arg(name).arg(global.x()).arg(global.y()));
}

void BVTestProbe::reportPoints()
{
    QWidget* window = delegate_ ? delegate_->window() : nullptr;
    if (!window)
        return;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window))
            continue;
        if (auto* cell = dynamic_cast<BVMacSourceListCell*>(widget)) {
            point(QStringLiteral("source ") + cell->titleView()->stringValue(), cell, cell->rect());
        } else if (auto* toolbar = dynamic_cast<BVMacToggleToolbar*>(widget)) {
            int index = 0;
            for (auto* button : toolbar->findChildren<BVMacToggleToolbarButton*>())
                point(QStringLiteral("scope %1").arg(index++), button, button->rect());
        } else if (dynamic_cast<platform::SearchField*>(widget)) {
            point(QStringLiteral("search field"), widget, widget->rect());
        } else if (auto* button = dynamic_cast<platform::Button*>(widget)) {
            if (!button->title().isEmpty())
                point(QStringLiteral("button ") + button->title(), button, button->rect());
        }
    }
}

bool BVTestProbe::handleArgument(const QString& argument)
{
    static const QString prefix = QStringLiteral("--probe-screenshot=");
    if (!argument.startsWith(prefix))
        return false;
    const QString path = argument.mid(prefix.size());
    QScreen* screen = QGuiApplication::primaryScreen();
    const bool saved = screen && screen->grabWindow(0).save(path, "PNG");
    line(QStringLiteral("probe screenshot ") + (saved ? path : QStringLiteral("failed")));
    return true;
}

void BVTestProbe::reportNavigationRows(BVMacOverview* view)
{
    auto* controller = view ? dynamic_cast<BVBrivantaOverviewController*>(view->controller())
                            : nullptr;
    BVOverviewModel* model = controller ? controller->navigationModel().get() : nullptr;
    if (!model || !controller->hasNavigation())
        return;
    for (BVMacTableViewCell* cell : view->navigationTableView()->visibleCells()) {
        BVObjectList* list = model->objectListForSection(cell->indexPath().section());
        const auto object = list ? list->objectAtIndex(cell->indexPath().row()) : nullptr;
        QString name;
        if (const auto* project = dynamic_cast<const BVProject*>(object.get()))
            name = EXLocalizable::localizeName(project->name());
        else if (const auto* category = dynamic_cast<const BVCategory*>(object.get()))
            name = EXLocalizable::localizeName(category->name());
        else
            continue;
        const QPoint centre = cell->mapToGlobal(cell->rect().center());
        line(QStringLiteral("probe navigation %1 %2 %3")
                 .arg(name)
                 .arg(centre.x())
                 .arg(centre.y()));
    }
}
