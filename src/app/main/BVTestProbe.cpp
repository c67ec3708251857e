/*
 * Prints the running program's state to standard error, in lines that begin with "probe", for a
 * reader that drives and measures it from outside. An application-wide event filter and a few
 * signals call scheduleReport(), which folds many changes into one report() on a later turn of the
 * event loop. report() walks the active tool and the visible windows, leaves each area to a
 * helper, and closes with an end line. point() turns a place in a widget into a screen position to
 * click. Reports are held back until the main window's first paint or a time limit.
 */
#include "app/main/BVTestProbe.h"

#include "app/BVAfterFirstPaint.h"
#include "app/BVBrivantaApplicationDelegate.h"
#include "app/BVMacGlobalSyncAction.h"
#include "app/BVMacSegmentedControl.h"
#include "app/BVMacSourceListCell.h"
#include "app/BVMacSyncedDeviceCell.h"
#include "app/BVMacToolbar.h"
#include "app/BVMacToolbarItemGroup.h"
#include "app/BVMainWindow.h"
#include "detail/BVMacDateChooser.h"
#include "model/BVCategory.h"
#include "model/BVObjectList.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "overview/BVBaseTasksOverviewController.h"
#include "overview/BVBrivantaOverviewController.h"
#include "overview/BVCalendarOverviewController.h"
#include "overview/BVCalendarTasksOverviewModel.h"
#include "overview/BVOverviewModel.h"
#include "overview/BVTasksOverviewModel.h"
#include "overview/BVTool.h"
#include "overview/BVToolManager.h"
#include "platform/Alert.h"
#include "platform/Button.h"
#include "platform/DisplayRequests.h"
#include "platform/GlobalHotKey.h"
#include "platform/RadioMatrix.h"
#include "platform/SearchField.h"
#include "platform/TextField.h"
#include "screens/BVMacCalendarTitleBar.h"
#include "screens/BVMacCalendarView.h"
#include "screens/BVMacDetail.h"
#include "screens/BVMacDetailPanel.h"
#include "screens/BVMacDetailSheet.h"
#include "screens/BVMacOrganizeView.h"
#include "restservice/EXRESTService.h"
#include "screens/BVMacProgress.h"
#include "screens/BVMacProgressSheet.h"
#include "screens/BVMacTabularOverview.h"
#include "screens/BVMacTaskOverviewCell.h"
#include "screens/BVMacToggleToolbar.h"
#include "screens/BVMacToggleToolbarButton.h"
#include "toolkit/BVMacAnimatedImageView.h"
#include "toolkit/BVMacBadgeLabel.h"
#include "toolkit/BVMacImageView.h"
#include "toolkit/BVMacTableView.h"
#include "toolkit/BVMacDateField.h"
#include "toolkit/BVMacTableViewCell.h"
#include "toolkit/BVMacCustomButton.h"
#include "toolkit/BVMacTextField.h"
#include "toolkit/BVMacTextChoiceField.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"
#include "values/EXLocalizable.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragMoveEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

// Returns null unless BRIVANTA_PROBE is set and not empty, so an ordinary run gets no event filter
// and the caller has to accept a null result.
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
    // On the application object the filter sees events before their receivers do, so what it
    // reports at once describes the state before the event was handled.
    qApp->installEventFilter(this);
    connect(delegate, &BVBrivantaApplicationDelegate::screenChanged, this,
            &BVTestProbe::scheduleReport);
    connect(delegate, &BVBrivantaApplicationDelegate::toolbarValidated, this,
            &BVTestProbe::scheduleReport);
    // The start's work left for after the first picture (the global key taken among it) shows
    // in a report of its own.
    BVAfterFirstPaint::schedule(delegate->window(), [this] { scheduleReport(); });
}

// Subtracts the process's start time from the time since boot. Returns -1 when the file cannot be
// read or has too few fields.
double BVTestProbe::millisecondsSinceProcessStart()
{
    // Field 22 of /proc/self/stat: the start time in clock ticks since boot.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The second field is the program's name in brackets and may itself hold spaces or brackets,
    // so splitting starts after the last closing bracket. Skipping that bracket and the space
    // makes index 0 field 3, which puts field 22 at index 19.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    const double ticks = fields.at(19).toDouble();
    timespec now {};
    // CLOCK_BOOTTIME also counts time spent suspended, as the start time does; CLOCK_MONOTONIC
    // would come out short after a suspend.
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double uptimeMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    // With 100 ticks a second, a start at tick 250000 is 2500000 ms after boot; at 2500420 ms the
    // result is 420. A tick is then 10 ms, which limits how exact the figure is.
    return uptimeMs - ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double BVTestProbe::processCpuMilliseconds()
{
    // Fields 14 and 15 of /proc/self/stat: user and system time in clock ticks.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // The same offset of three as in millisecondsSinceProcessStart(): fields 14 and 15 are at
    // indexes 11 and 12. At 100 ticks a second, 30 user and 12 system ticks give 420 ms.
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Tests the variable itself and uses no member, so a stage can be printed whether or not a probe
// object has been made.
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
    // Flushed line by line, so a reader at the other end of a pipe gets each line when it happens.
    std::fflush(stderr);
}

bool BVTestProbe::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !delegate_)
        return false;
    // The event's type first: the filter sees every event of every widget, and the cast walks
    // the class chain, which a start's thousands of events should not pay for.
    if (QMenu* menu = event->type() == QEvent::Paint ? qobject_cast<QMenu*>(widget) : nullptr;
        menu && !reportedMenus_.contains(menu)) {
        // Once it is drawn, clicks reach its items.
        reportedMenus_.insert(menu);
        // The set keeps the repeated paints of one opening from being reported again; dropping the
        // menu when it hides lets its next opening be reported.
        connect(menu, &QMenu::aboutToHide, this, [this, menu] { reportedMenus_.remove(menu); });
        // The menu is the timer's context object, so if it is destroyed before the next turn the
        // call is dropped and the captured pointer is not used.
        QTimer::singleShot(0, menu, [menu] {
            for (QAction* action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                // The title without the shortcut shown after a tab.
                const QString title = action->text().section(QLatin1Char('\t'), 0, 0);
                point(QStringLiteral("menu ") + title, menu, menu->actionGeometry(action));
                line(QStringLiteral("probe menu %1 %2")
                         .arg(action->isEnabled() ? QStringLiteral("enabled")
                                                  : QStringLiteral("disabled"),
                              title));
            }
            line(QStringLiteral("probe menu shown"));
        });
    }
    switch (event->type()) {
    case QEvent::UpdateRequest:
        // An update request goes to a window when its waiting repaints are to be done, so this
        // counts passes, while paintEvents_ counts the single widgets painted in them. The idle
        // measurement in handleArgument() prints the growth of both.
        if (widget->isWindow())
            ++repaintPasses_;
        break;
    case QEvent::Paint:
        ++paintEvents_;
        // The first paint of any widget inside the main window counts, not just that of the window
        // itself. The flag is set at once, because the other widgets of the same pass are painted
        // before the timer fires.
        if (!firstPaintReported_ && widget->window() == delegate_->window()) {
            firstPaintReported_ = true;
            // After this paint reached the screen: the next turn of the event loop.
            QTimer::singleShot(0, this, [this] {
                line(QStringLiteral("probe first-paint %1")
                         .arg(millisecondsSinceProcessStart(), 0, 'f', 1));
                // Only after the first-paint line is out may reports start, so their cost is not
                // part of that figure.
                releaseReports();
            });
        }
        break;
    case QEvent::DragMove:
        // Where a drag is over the main window: a journey drops only once the drag has seen the
        // pointer at its target.
        if (widget->window() == delegate_->window()) {
            const QPoint at = widget->mapToGlobal(
                static_cast<QDragMoveEvent*>(event)->position().toPoint());
            line(QStringLiteral("probe drag-over %1 %2").arg(at.x()).arg(at.y()));
        }
        break;
    case QEvent::DynamicPropertyChange:
        // The preferences' device list arrived from its worker.
        if (widget->objectName() == QLatin1String("preferencesWindow"))
            scheduleReport();
        break;
    // The widget has not handled the release yet when the filter sees it. The effect shows in the
    // report only because scheduleReport() puts the work off to a later turn.
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
        // What a key or a click did in the main window or a panel (a row typed and entered, a
        // status changed, a field filled in) shows in the next report.
        if (widget->window() == delegate_->window()
            || qobject_cast<BVMacDetailPanel*>(widget->window())
            || dynamic_cast<BVMacDetailSheet*>(widget->window())
            || widget->window()->objectName() == QLatin1String("preferencesWindow"))
            scheduleReport();
        break;
    // A sheet can be shown more than once, and the unique connection keeps one signal from being
    // handled several times. Uniqueness needs a member function as the target; it does not work
    // with a lambda.
    case QEvent::Show:
        // A progress sheet's texts change while it shows.
        if (auto* sheet = qobject_cast<BVMacProgressSheet*>(widget); sheet && sheet->progress())
            connect(sheet->progress(), &BVMacProgress::textChanged, this,
                    &BVTestProbe::scheduleReport, Qt::UniqueConnection);
        // A show is also a change of windows or rows, so it goes on to the check below.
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
    // The probe only watches: returning true would keep the event from its receiver.
    return false;
}

void BVTestProbe::scheduleReport()
{
    // Until the main window's first picture is out, reports wait: a start's figures are the
    // program's, not the probe's. A start whose window is not painted soon reports anyway.
    if (!reportsReleased_) {
        // The first held request starts the one-second limit. Later ones add nothing, since
        // reportHeld_ already makes releaseReports() ask for a report.
        if (!reportHeld_) {
            reportHeld_ = true;
            QTimer::singleShot(1000, this, &BVTestProbe::releaseReports);
        }
        return;
    }
    // Changes that come while a report is waiting are covered by it, so a burst of moves and
    // resizes gives one report.
    if (reportScheduled_)
        return;
    reportScheduled_ = true;
    // Once the switch or change has settled and its rows are built.
    QTimer::singleShot(0, this, [this] {
        // Cleared before report() runs, so a change that happens during the report schedules
        // another one and is not lost.
        reportScheduled_ = false;
        report();
    });
}

// Called after the first paint and by the one-second timer, in whichever order they come; the
// second call finds the flag set and returns. The flag has to be set before scheduleReport(),
// which would otherwise return without scheduling anything.
void BVTestProbe::releaseReports()
{
    if (reportsReleased_)
        return;
    reportsReleased_ = true;
    if (reportHeld_)
        scheduleReport();
}

void BVTestProbe::report()
{
    const auto tool = BVToolManager::activeTool();
    // A dash stands for no active tool.
    line(QStringLiteral("probe tool ") + (tool ? tool->identifier() : QStringLiteral("-")));
    QStringList titles;
    // Each cast may give null, for a tool whose overview is of another kind or has another
    // controller. The rows and selected lines are then still printed, with nothing after their
    // prefix.
    auto* view = tool ? dynamic_cast<BVMacTabularOverview*>(tool->overview()) : nullptr;
    auto* controller
        = view ? dynamic_cast<BVBaseTasksOverviewController*>(view->controller()) : nullptr;
    if (controller && controller->tasksModel()) {
        QList<BVMacTableViewCell*> cells = view->overviewTableView()->visibleCells();
        // Sorted by index path, so the names come out in list order whatever order the table keeps
        // its cells in.
        std::sort(cells.begin(), cells.end(), [](BVMacTableViewCell* a, BVMacTableViewCell* b) {
            return a->indexPath() < b->indexPath();
        });
        for (BVMacTableViewCell* cell : cells) {
            // A row that a search in the list filtered out is not shown, even where built.
            if (cell->isFiltered()
                || controller->tasksModel()->taskAtIndexPathIsPlaceholder(cell->indexPath()))
                continue;
            if (const auto task = controller->tasksModel()->taskAtIndexPath(cell->indexPath()))
                titles << task->name();
        }
    }
    // Tasks A and B give "probe rows A|B". The line is printed for an empty list too, so a reader
    // can tell it from a report that has not come.
    line(QStringLiteral("probe rows ") + titles.join(QLatin1Char('|')));
    QStringList selected;
    if (controller && controller->tasksModel()) {
        QList<BVIndexPath> paths
            = view->overviewTableView()->allIndexPathsForSelectedRows().values();
        // Sorted like the rows, so the two lists can be compared from left to right.
        std::sort(paths.begin(), paths.end());
        for (const BVIndexPath& path : std::as_const(paths))
            if (!controller->tasksModel()->taskAtIndexPathIsPlaceholder(path))
                if (const auto task = controller->tasksModel()->taskAtIndexPath(path))
                    selected << task->name();
    }
    line(QStringLiteral("probe selected ") + selected.join(QLatin1Char('|')));
    if (controller && controller->tasksModel()) {
        for (BVMacTableViewCell* cell : view->overviewTableView()->visibleCells()) {
            // The placeholder test comes first, so the model is not asked for the task of a row
            // that only holds a place.
            const auto task
                = controller->tasksModel()->taskAtIndexPathIsPlaceholder(cell->indexPath())
                ? nullptr
                : controller->tasksModel()->taskAtIndexPath(cell->indexPath());
            if (!task)
                continue;
            // The status control gets a point of its own apart from the row's, because a click
            // there and a click on the row are different actions to a reader.
            if (cell->hasVisibleAccessoryView())
                point(QStringLiteral("status ") + task->name(), cell->accessoryView(),
                      cell->accessoryView()->rect());
            point(QStringLiteral("row ") + task->name(), cell, cell->rect());
            line(QStringLiteral("probe row-section %1 %2")
                     .arg(task->name())
                     .arg(cell->indexPath().section()));
            // The date has a fixed format that does not follow the user's settings; a dash stands
            // for a task without a valid due date.
            line(QStringLiteral("probe row-due %1 %2")
                     .arg(task->name(),
                          task->due().isValid()
                              ? EXCalendar::currentCalendar().stringFromDate(
                                  task->due(), QStringLiteral("yyyy-MM-dd"))
                              : QStringLiteral("-")));
            // Only this kind of cell has the title, due and assignee views that reportFrames()
            // measures.
            if (auto* row = dynamic_cast<BVMacTaskOverviewCell*>(cell))
                reportFrames(task->name(), *row);
        }
        reportBoardPoints(view);
    }
    reportPoints();
    if (view && view->controller())
        line(QStringLiteral("probe title ") + view->controller()->overviewTitle());
    reportNavigationRows(view);
    const auto& service = delegate_ ? delegate_->brivantaService() : nullptr;
    // The line is left out while nothing listens, so a port that is printed was open at the time
    // of the report.
    if (service && service->isListening())
        line(QStringLiteral("probe sync-port %1").arg(service->listeningPort()));
    const platform::GlobalHotKey* key = delegate_ ? delegate_->quickEntryHotkey() : nullptr;
    line(QStringLiteral("probe hot-key ")
         + (key && key->isRegistered() ? QStringLiteral("on") : QStringLiteral("off")));
    // The list also holds windows that were made but are hidden, hence the visibility test.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        // geometry() leaves out the border and title bar that the window manager draws, so the
        // position is that of the window's contents.
        const QRect frame = window->geometry();
        // A window without an object name goes by its class name, so two such windows of one class
        // print the same name.
        const QString name = window->objectName().isEmpty()
            ? QString::fromLatin1(window->metaObject()->className())
            : window->objectName();
        line(QStringLiteral("probe window %1 %2 %3 %4 %5")
                 .arg(name)
                 .arg(frame.x())
                 .arg(frame.y())
                 .arg(frame.width())
                 .arg(frame.height()));
        // winId() would create a native window for a widget that has none; these are visible
        // top-level windows and have one already.
        line(QStringLiteral("probe window-id %1 %2").arg(name).arg(window->winId()));
        if (auto* panel = qobject_cast<BVMacDetailPanel*>(window))
            reportDetail(panel->detail());
        if (auto* sheet = dynamic_cast<BVMacDetailSheet*>(window)) {
            reportDetail(sheet->detail());
            if (BVMacDetail* detail = sheet->detail()) {
                if (const auto model = detail->controller())
                    line(QStringLiteral("probe sheet-title ") + model->title());
                // The window is passed to isVisibleTo(), so a button inside a hidden part of the
                // toolbar is left out even if it is not hidden itself.
                for (auto* button : detail->toolbar()->findChildren<platform::Button*>())
                    if (button->isVisibleTo(window))
                        point(QStringLiteral("sheet-button ") + button->title(), button,
                              button->rect());
            }
        }
        if (auto* alert = qobject_cast<platform::Alert*>(window)) {
            line(QStringLiteral("probe alert %1|%2").arg(alert->text(), alert->informativeText()));
            // An ampersand in a button's text marks its shortcut letter and is not shown, so
            // "&Delete" is printed as "Delete".
            for (QAbstractButton* button : alert->buttons())
                point(QStringLiteral("alert-button ") + button->text().remove(QLatin1Char('&')),
                      button, button->rect());
        }
        if (window->objectName() == QLatin1String("preferencesWindow"))
            reportPreferences(window);
        if (auto* sheet = qobject_cast<BVMacProgressSheet*>(window); sheet && sheet->progress())
            line(QStringLiteral("probe progress %1|%2")
                     .arg(sheet->progress()->messageLabel()->stringValue(),
                          sheet->progress()->descriptionLabel()->stringValue()));
    }
    // Marks the report as complete: a reader that has seen this line holds the whole set of
    // figures.
    line(QStringLiteral("probe end"));
}

// Prints the screen position of the centre of `local`, which is in the widget's own coordinates.
// For a 100 by 20 button whose top left corner is at 300,200 on the screen, the line ends in "350
// 210". Names may hold spaces, so the coordinates have to be read as the last two words.
void BVTestProbe::point(const QString& name, const QWidget* widget, const QRectF& local)
{
    const QPoint global = widget->mapToGlobal(local.center().toPoint());
    line(QStringLiteral("probe point %1 %2 %3").arg(name).arg(global.x()).arg(global.y()));
}

void BVTestProbe::reportBoardPoints(BVMacTabularOverview* view)
{
    // Where a note dropped lands at the end of each column or day: below its last note.
    BVMacTableView* table = view->overviewTableView();
    auto* board = dynamic_cast<BVMacOrganizeView*>(table);
    auto* grid = dynamic_cast<BVMacCalendarView*>(table);
    // Other tables have no columns or days to drop on. From here on exactly one layout rule
    // applies: the board's when `board` is set, the grid's when it is not.
    if (!board && !grid)
        return;
    const double c = table->cellWidthForTotalWidth(table->frame().width());
    auto* calendarController = dynamic_cast<BVCalendarOverviewController*>(view->controller());
    const BVCalendarTasksOverviewModel* month
        = calendarController ? calendarController->calendarTasksModel() : nullptr;
    const EXCalendar calendar = EXCalendar::currentCalendar();
    for (int64_t s = 0; s < table->numberOfSections(); ++s) {
        const QPointF origin = table->defaultIndicatorOffsetForDragInSection(s);
        double below = 30;
        if (board) {
            // Counts 61 points for each note below a start of 30, so a column with three notes
            // gives 30 + 183 = 213.
            below += 61.0 * double(table->numberOfRowsInSection(s));
        } else {
            const auto& weeks = grid->weekSectionHeights();
            // Seven sections make a week, so section 9 belongs to week 1. A week whose height is
            // not there yet is skipped, as reading it would go past the end of the vector.
            if (size_t(s / 7) >= weeks.size())
                continue;
            // Six points above the bottom of the week's row: a week 120 points high gives 114.
            below = weeks[size_t(s / 7)] - 6;
        }
        // point() takes the centre of what it gets, so a 2 by 2 rectangle moved back by one point
        // on both axes puts the result exactly on the wanted spot, half a cell in from the
        // column's left edge.
        const QRectF spot(origin.x() + c / 2 - 1, origin.y() + below - 1, 2, 2);
        point(QStringLiteral("section %1").arg(s), table, spot);
        // Section 0 is the model's start date and section s the day s days later, so a reader can
        // aim at a date without knowing where the month begins.
        if (month && month->startDate().isValid())
            point(QStringLiteral("day-section ")
                      + calendar.stringFromDate(
                          EXDateFactory::dateByAddingDays(calendar, s, month->startDate()),
                          QStringLiteral("yyyy-MM-dd")),
                  table, spot);
    }
    if (auto* bar = dynamic_cast<BVMacCalendarTitleBar*>(view->overviewTitleBar())) {
        point(QStringLiteral("calendar previous"), bar->previousButton(),
              bar->previousButton()->rect());
        point(QStringLiteral("calendar next"), bar->nextButton(), bar->nextButton()->rect());
    }
}

void BVTestProbe::reportChooserDays()
{
    // The open date chooser's days, by the chooser's click rule: 22-point columns from x 22,
    // 20-point rows from y 55.
    const EXCalendar calendar = EXCalendar::currentCalendar();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (auto* chooser : window->findChildren<BVMacDateChooser*>()) {
            // The month is worked out when the calendar first draws; the report may come first.
            chooser->recalculateMonthCalendar();
            const QDateTime start = chooser->startDate();
            if (!start.isValid() || !chooser->isVisible())
                continue;
            for (int row = 0; row < 6; ++row)
                for (int column = 0; column < 7; ++column) {
                    // Six rows of seven days counted from the start date: row 2, column 3 is 17
                    // days after it.
                    const QDateTime day
                        = EXDateFactory::dateByAddingDays(calendar, 7 * row + column, start);
                    // The inner 10 by 10 points of a day's cell, so the centre is the cell's own.
                    // Row 2, column 3 starts at x 94 and y 100 and gives the point 99,105. The
                    // numbers must follow the chooser's click rule if that changes.
                    point(QStringLiteral("day ")
                              + calendar.stringFromDate(day, QStringLiteral("yyyy-MM-dd")),
                          chooser, QRectF(22 + 22 * column + 6, 55 + 20 * row + 5, 10, 10));
                }
        }
    }
}

void BVTestProbe::reportFrames(const QString& name, BVMacTaskOverviewCell& row)
{
    // Widths of what shows, 0 for a hidden control; the date's text width as drawn (2 points
    // in from each side).
    const auto width = [](const platform::View* view) {
        return view->isHidden() ? 0.0 : view->frame().width();
    };
    const BVMacDateField* due = row.dueView();
    // A hidden or empty date counts as 0, without the 4 points of margin; a reader can compare
    // this with the view's width to see whether the text fits.
    const double dueText = due->isHidden() || due->stringValue().isEmpty()
        ? 0.0
        : QFontMetricsF(due->font()).horizontalAdvance(due->stringValue()) + 4;
    // The arg() calls bind to the second literal only, so a percent sign in the task's name is not
    // taken for a placeholder.
    line(QStringLiteral("probe frames ") + name
         + QStringLiteral("|title %1 %2|due %3 %4 %5|assignee %6|cell %7")
             .arg(row.titleView()->frame().x())
             .arg(width(row.titleView()))
             .arg(due->isHidden() ? 0.0 : due->frame().x())
             .arg(width(due))
             .arg(dueText, 0, 'f', 1)
             .arg(width(row.assignedToNameView()))
             .arg(row.frame().width()));
    // Where the project's name shows on the screen, for a journey that points at it (drawn by
    // the row until the pointer comes to it).
    if (const BVMacTextChoiceField* project = row.projectChoiceView(); !project->isHidden()) {
        // The top left corner and the size are printed here, not the centre as in point(), so a
        // reader can choose any place inside the field.
        const QPoint at = project->mapToGlobal(QPoint(0, 0));
        line(QStringLiteral("probe project-field %1 %2 %3 %4 %5")
                 .arg(name)
                 .arg(at.x())
                 .arg(at.y())
                 .arg(project->width())
                 .arg(project->height()));
    }
}

void BVTestProbe::reportPreferences(QWidget* window)
{
    for (auto* bar : window->findChildren<QToolBar*>())
        for (QAction* action : bar->actions()) {
            // An action may have no widget on the bar. Its point is then left out, while its state
            // is still printed.
            if (QWidget* button = bar->widgetForAction(action))
                point(QStringLiteral("preferences ") + action->objectName(), button,
                      button->rect());
            line(QStringLiteral("probe preferences %1 %2")
                     .arg(action->objectName(),
                          action->isEnabled() ? QStringLiteral("enabled")
                                              : QStringLiteral("disabled")));
        }
    for (auto* box : window->findChildren<QCheckBox*>()) {
        // False for a box on a hidden pane as well, since the test looks at the parents up to the
        // window and not just at the box.
        if (!box->isVisibleTo(window))
            continue;
        // Its box: a check box takes clicks on its box and label only.
        point(QStringLiteral("check ") + box->text(), box,
              QRectF(0, 0, box->height(), box->height()));
        line(QStringLiteral("probe check %1 %2")
                 .arg(box->text(), box->isChecked() ? QStringLiteral("on")
                                                    : QStringLiteral("off")));
    }
    for (auto* combo : window->findChildren<QComboBox*>())
        if (combo->isVisibleTo(window)) {
            point(QStringLiteral("popup ") + combo->objectName(), combo, combo->rect());
            // The index is that of the chosen entry, and -1 when nothing is chosen.
            line(QStringLiteral("probe popup %1 %2").arg(combo->objectName()).arg(
                combo->currentIndex()));
        }
    for (auto* widget : window->findChildren<QWidget*>())
        if (widget->objectName() == QLatin1String("shortcutField")
            && widget->isVisibleTo(window)) {
            point(QStringLiteral("shortcut field"), widget, widget->rect());
            // The shortcut is read from the field's accessible name, so the field has to keep that
            // in step with what it shows.
            line(QStringLiteral("probe shortcut ") + widget->accessibleName());
        }
    // The Syncing pane: the login, the devices listed, the buttons (also of its sheets).
    for (auto* field : window->findChildren<QLineEdit*>())
        if (field->objectName() == QLatin1String("cloudLoginField") && field->isVisibleTo(window))
            line(QStringLiteral("probe login ") + field->text());
    // findChildren() follows the order in which the widgets were added to their parents, which
    // need not be the order on screen; sorting by index path gives the list's order.
    QList<BVMacSyncedDeviceCell*> devices = window->findChildren<BVMacSyncedDeviceCell*>();
    std::sort(devices.begin(), devices.end(),
              [](BVMacSyncedDeviceCell* a, BVMacSyncedDeviceCell* b) {
                  return a->indexPath() < b->indexPath();
              });
    QStringList listed;
    for (BVMacSyncedDeviceCell* cell : std::as_const(devices)) {
        if (!cell->isVisibleTo(window))
            continue;
        const QString name = cell->titleView()->stringValue();
        listed << name;
        point(QStringLiteral("device ") + name, cell, cell->rect());
        // The device counts as primary when its indicator has an image, and a dash is printed when
        // it has none.
        line(QStringLiteral("probe device %1|%2|%3")
                 .arg(name, cell->descriptionView()->stringValue(),
                      cell->primaryIndicatorView()->image().isNull() ? QStringLiteral("-")
                                                                     : QStringLiteral("primary")));
    }
    // Printed even with no devices, as long as the list itself exists, so an empty list differs
    // from a pane that was not built.
    if (window->findChild<QWidget*>(QStringLiteral("syncedMobileDevicesScrollView")))
        line(QStringLiteral("probe devices ") + listed.join(QLatin1Char('|')));
    // The search also goes into message boxes that are children of this window. That is why the
    // kind is worked out from the button's own window.
    for (auto* button : window->findChildren<QPushButton*>())
        if (button->isVisible() && !button->text().isEmpty()) {
            // A sheet's buttons apart from the pane's, which may carry the same words.
            const QString kind = qobject_cast<QMessageBox*>(button->window())
                ? QStringLiteral("confirm-button")
                : QStringLiteral("button");
            point(kind + QLatin1Char(' ') + button->text(), button, button->rect());
            line(QStringLiteral("probe %1 %2 %3")
                     .arg(kind, button->text(),
                          button->isEnabled() ? QStringLiteral("enabled")
                                              : QStringLiteral("disabled")));
        }
    // The sheet is named by its object name, which does not change with the language as its texts
    // may.
    for (auto* sheet : window->findChildren<QMessageBox*>())
        if (sheet->isVisible())
            line(QStringLiteral("probe sheet ") + sheet->objectName());
}

void BVTestProbe::reportDetail(BVMacDetail* detail)
{
    if (!detail)
        return;
    BVMacDetailForm* form = detail->form();
    for (int64_t i = 0; i < form->countFields(); ++i) {
        BVMacDetailField* row = form->fieldAtIndex(i);
        // A field may be missing or have no control, and a control may be hidden; all three are
        // skipped.
        platform::View* control = row ? row->valueView() : nullptr;
        if (!control || !control->isVisibleTo(detail))
            continue;
        const QString& label = row->label();
        point(QStringLiteral("field ") + label, control, control->rect());
        // Only text fields print a value. Other controls still get their point above.
        if (auto* field = qobject_cast<platform::TextField*>(control))
            line(QStringLiteral("probe field %1=%2").arg(label, field->stringValue()));
        if (auto* matrix = qobject_cast<platform::RadioMatrix*>(control)) {
            const QSizeF cell = matrix->cellSize();
            // Row r starts r cell heights down: with cells 20 points high, row 2 covers y 40 to 60
            // and its point lies at 50. The rectangle is one cell wide, so the point falls in the
            // first column.
            for (int64_t r = 0; r < matrix->numberOfRows(); ++r)
                point(QStringLiteral("choice ") + matrix->cellTitles().at(r), matrix,
                      QRectF(0, double(r) * cell.height(), cell.width(), cell.height()));
            line(QStringLiteral("probe choice-selected %1").arg(matrix->selectedRow()));
        }
    }
}

void BVTestProbe::reportPoints()
{
    // Done before the main window is looked up, because an open chooser may belong to any visible
    // window.
    reportChooserDays();
    QWidget* window = delegate_ ? delegate_->window() : nullptr;
    if (!window)
        return;
    if (auto* bar = window->findChild<QMenuBar*>())
        for (QAction* action : bar->actions())
            point(QStringLiteral("menubar ") + QString(action->text()).remove(QLatin1Char('&')),
                  bar, bar->actionGeometry(action));
    // The delegate needs no test here: without one, `window` would be null and the method would
    // have returned.
    if (BVMacToolbar* toolbar = delegate_->toolbar())
        reportToolbar(*toolbar);
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window))
            continue;
        // A widget is reported under the first kind that matches, so the order of these tests
        // decides its name when it is of more than one kind.
        if (auto* cell = dynamic_cast<BVMacSourceListCell*>(widget)) {
            // A tool switched off keeps its cell, folded to no height.
            if (cell->isFiltered())
                continue;
            point(QStringLiteral("source ") + cell->titleView()->stringValue(), cell, cell->rect());
            if (!cell->badgeLabelView()->isHidden())
                line(QStringLiteral("probe badge %1 %2")
                         .arg(cell->titleView()->stringValue(),
                              cell->badgeLabelView()->stringValue()));
        } else if (auto* toolbar = dynamic_cast<BVMacToggleToolbar*>(widget)) {
            // The buttons are numbered from 0 in the order findChildren() gives, so a scope's
            // number depends on the order in which the toolbar adds them.
            int index = 0;
            for (auto* button : toolbar->findChildren<BVMacToggleToolbarButton*>())
                point(QStringLiteral("scope %1").arg(index++), button, button->rect());
        } else if (dynamic_cast<platform::SearchField*>(widget)) {
            point(QStringLiteral("search field"), widget, widget->rect());
        } else if (auto* button = dynamic_cast<platform::Button*>(widget)) {
            // A button without a title would give a point that nobody could ask for by name.
            if (!button->title().isEmpty())
                point(QStringLiteral("button ") + button->title(), button, button->rect());
        }
    }
    reportScroller(window);
}

void BVTestProbe::reportScroller(QWidget* window)
{
    // The longest list's vertical scroll bar: its thumb and the ends of its groove.
    QScrollBar* longest = nullptr;
    // A maximum of 0 means the list fits and has nothing to scroll. Of the others the greatest
    // maximum wins, and on a tie the first one found stays.
    for (auto* bar : window->findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Vertical && bar->isVisibleTo(window) && bar->maximum() > 0
            && (!longest || bar->maximum() > longest->maximum()))
            longest = bar;
    if (!longest)
        return;
    // Filled in by hand because QScrollBar's own initStyleOption() is protected. The style works
    // out the thumb's place from the range, page step and position, so leaving one of them out
    // would move the point off the thumb.
    QStyleOptionSlider option;
    option.initFrom(longest);
    option.subControls = QStyle::SC_All;
    option.orientation = Qt::Vertical;
    option.minimum = longest->minimum();
    option.maximum = longest->maximum();
    option.sliderPosition = longest->sliderPosition();
    option.sliderValue = longest->value();
    option.singleStep = longest->singleStep();
    option.pageStep = longest->pageStep();
    const QRect thumb = longest->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                         QStyle::SC_ScrollBarSlider, longest);
    const QRect groove = longest->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                          QStyle::SC_ScrollBarGroove, longest);
    point(QStringLiteral("scroller thumb"), longest, thumb);
    // A rectangle without height has its centre on its own edge, so the point lies on the groove's
    // first row. For a groove at y 15 that is 200 high, the bottom point below is at 214, since
    // QRect's bottom is the last row inside.
    point(QStringLiteral("scroller top"), longest, QRectF(groove.topLeft(), QSizeF(groove.width(), 0)));
    point(QStringLiteral("scroller bottom"), longest,
          QRectF(groove.bottomLeft(), QSizeF(groove.width(), 0)));
}

// Returns true when the argument was one of the probe's, even if the screenshot failed, and false
// when it is left for others to handle.
bool BVTestProbe::handleArgument(const QString& argument)
{
    static const QString idle = QStringLiteral("--probe-idle=");
    if (argument.startsWith(idle)) {
        // Text that is not a number becomes 0, and the wait is kept between 0 and 600000 ms, which
        // is ten minutes.
        const int milliseconds = std::clamp(argument.mid(idle.size()).toInt(), 0, 600000);
        const int64_t passes = repaintPasses_;
        const int64_t paints = paintEvents_;
        const double cpu = processCpuMilliseconds();
        const int64_t requests = platform::displayRequestsWhileDrawing();
        QElapsedTimer wall;
        wall.start();
        // The function has returned when this runs, so the starting values and the running timer
        // are captured by value; only the members are read afresh.
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, this, [=, this] {
            // Prints the growth during the wait: repaint passes, paint events, processor time,
            // time really passed, and display requests made while drawing. The time passed is
            // measured because the timer may fire late; 40 ms of processor time in 10000 ms is a
            // load of 0.4 percent.
            line(QStringLiteral("probe idle %1 %2 %3 %4 %5")
                     .arg(repaintPasses_ - passes)
                     .arg(paintEvents_ - paints)
                     .arg(processCpuMilliseconds() - cpu, 0, 'f', 0)
                     .arg(wall.elapsed())
                     .arg(platform::displayRequestsWhileDrawing() - requests));
        });
        return true;
    }
    static const QString prefix = QStringLiteral("--probe-screenshot=");
    if (!argument.startsWith(prefix))
        return false;
    const QString path = argument.mid(prefix.size());
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window 0 stands for the whole screen. No screen, an empty picture and a file that cannot be
    // written all end in "failed".
    const bool saved = screen && screen->grabWindow(0).save(path, "PNG");
    line(QStringLiteral("probe screenshot ") + (saved ? path : QStringLiteral("failed")));
    return true;
}

void BVTestProbe::reportToolbar(BVMacToolbar& toolbar)
{
    const auto state = [](const QString& identifier, bool enabled) {
        line(QStringLiteral("probe toolbar %1 %2")
                 .arg(identifier, enabled ? QStringLiteral("enabled") : QStringLiteral("disabled")));
    };
    for (BVMacToolbarItem* item : toolbar.items()) {
        auto* group = dynamic_cast<BVMacToolbarItemGroup*>(item);
        // A group with a segmented control draws its subitems as segments of one widget, so each
        // gets its point from its segment's rectangle. Segment i has to belong to subitem i for
        // names and states to match.
        if (group && group->control()) {
            BVMacSegmentedControl* control = group->control();
            for (size_t i = 0; i < group->subitems().size(); ++i) {
                const QString identifier = group->subitems()[i]->itemIdentifier();
                point(QStringLiteral("toolbar ") + identifier, control,
                      control->rectForSegment(int64_t(i)));
                state(identifier, control->isEnabledForSegment(int64_t(i)));
            }
        } else if (QWidget* host = toolbar.hostForItem(item)) {
            // The host is the widget that stands for the item in the toolbar; an item that has
            // none prints neither a point nor a state.
            point(QStringLiteral("toolbar ") + item->itemIdentifier(), host, host->rect());
            state(item->itemIdentifier(), item->isEnabled());
        }
    }
    line(QStringLiteral("probe toolbar-height %1").arg(toolbar.height()));
    // What the Sync item shows: its turning frames, the error image of a failed run, or its
    // still image.
    const auto sync = delegate_->syncAction();
    if (BVMacAnimatedImageView* view = sync ? sync->syncView() : nullptr) {
        // Qt gives copies that share their picture data the same cache key, so two images can be
        // compared without looking at their pixels.
        const auto key = [](const platform::Image& image) {
            return image.isNull() ? 0 : image.representations().first().cacheKey();
        };
        QString shown = QStringLiteral("still");
        // Asked first, so a run in progress is reported as animating whatever image is set at that
        // moment.
        if (view->isAnimating())
            shown = QStringLiteral("animating");
        else if (key(view->contents())
                 == key(BVMacGlobalSyncAction::syncingErrorAnimationIcons().value(0)))
            shown = QStringLiteral("error");
        line(QStringLiteral("probe sync-item ") + shown);
    }
}

void BVTestProbe::reportNavigationRows(BVMacOverview* view)
{
    auto* controller = view ? dynamic_cast<BVBrivantaOverviewController*>(view->controller())
                            : nullptr;
    BVOverviewModel* model = controller ? controller->navigationModel().get() : nullptr;
    // Overviews of another kind, and those that have no navigation at present, print no navigation
    // lines.
    if (!model || !controller->hasNavigation())
        return;
    for (BVMacTableViewCell* cell : view->navigationTableView()->visibleCells()) {
        // The cell's section picks the list and its row picks the object in it, so the names come
        // from the model and not from the cell's text. A missing list or object, or one that is
        // neither a project nor a category, is skipped.
        BVObjectList* list = model->objectListForSection(cell->indexPath().section());
        const auto object = list ? list->objectAtIndex(cell->indexPath().row()) : nullptr;
        QString name;
        if (const auto* project = dynamic_cast<const BVProject*>(object.get()))
            name = EXLocalizable::localizeName(project->name());
        else if (const auto* category = dynamic_cast<const BVCategory*>(object.get()))
            name = EXLocalizable::localizeName(category->name());
        else
            continue;
        // The centre, as in point(), but printed under a word of its own, so navigation rows are
        // not mixed up with task rows of the same name.
        const QPoint centre = cell->mapToGlobal(cell->rect().center());
        line(QStringLiteral("probe navigation %1 %2 %3")
                 .arg(name)
                 .arg(centre.x())
                 .arg(centre.y()));
    }
}
