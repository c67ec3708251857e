// The Inbox over a database in the test's home, shown as the application shows a tool: the
// task-list look of the tools, the Inbox controller and its real rows. Besides the probe's
// lines it prints, after each saved row, "heard row NAME flag=F priority=P due=TEXT" as the row
// shows it and "at priority NAME", "at project NAME" for its controls; "heard projects tool N"
// when a row asks for the Projects tool.
#include "e2e/HostProbe.h"

#include "detail/BVMacImageChoiceView.h"
#include "model/BVObjectManager.h"
#include "model/BVSchemaManager.h"
#include "model/BVTask.h"
#include "overview/BVApplicationDelegate.h"
#include "overview/BVInboxTasksOverviewController.h"
#include "overview/BVTasksOverviewModel.h"
#include "platform/FieldEditor.h"
#include "platform/Window.h"
#include "screens/BVMacMoreTasksOverviewDelegate.h"
#include "screens/BVMacTabularOverview.h"
#include "screens/BVMacTaskOverviewCell.h"
#include "toolkit/BVMacBrivantaColorManager.h"
#include "toolkit/BVMacDateField.h"
#include "toolkit/BVMacImageManager.h"
#include "toolkit/BVMacImageToggleView.h"
#include "toolkit/BVMacTextChoiceField.h"
#include "toolkit/BVMacTextField.h"
#include "values/BVColorManager.h"
#include "values/BVImageManager.h"
#include "values/NXEnvironment.h"

#include <QApplication>
#include <QTimer>

namespace {

// Runs the Inbox controller on a tabular list view and prints the visible rows again after each
// committed edit. The view and the probe sit in file-wide pointers because reportRows and Inbox
// take them from here, so main has to set both before a commit can happen. A commit passes through
// the base class, waits for the table's next paint and then has the cells read. The application
// delegate is a small substitute that prints requests for the Projects tool.
BVMacTabularOverview* shownView = nullptr;
HostProbe* shownProbe = nullptr;
platform::Window* shownWindow = nullptr;

// What the rows of the list show, once the window has painted them.
void reportRows()
{
    // Only the cells on screen are read, so a row scrolled out of sight gets no line.
    BVMacTableView* table = shownView->overviewTableView();
    for (BVMacTableViewCell* cell : table->visibleCells()) {
        auto* row = qobject_cast<BVMacTaskOverviewCell*>(cell);
        if (!row || row->isPlaceholderCell())
            continue;
        const QString name = row->titleView()->stringValue();
        // Flag and priority are printed as the controls' indexes, for example "flag=1 priority=0";
        // the due date is the text in its field.
        HostProbe::heard(QStringLiteral("row %1 flag=%2 priority=%3 due=%4")
                             .arg(name)
                             .arg(row->flagView()->toggleIndex())
                             .arg(row->priorityView()->choiceIndex())
                             .arg(row->dueView()->stringValue()));
        HostProbe::reportCentre(QStringLiteral("priority ") + name, row->priorityView());
        // Four in from the left and halfway down, so the point stays near the start of the project
        // text however short it is: a view 16 high gives (4, 8).
        HostProbe::reportPoint(QStringLiteral("project ") + name, row->projectChoiceView(),
                               QPointF(4, row->projectChoiceView()->frame().height() / 2));
    }
}

class Inbox : public BVInboxTasksOverviewController {
public:
    void overviewCommitEditingStyle(int32_t style, const BVIndexPath& path) override
    {
        // The base class goes first so that the rows printed later reflect the commit. The report
        // is registered before update() asks for the repaint that triggers it; without that
        // request it would wait until something else repainted the table.
        BVInboxTasksOverviewController::overviewCommitEditingStyle(style, path);
        shownProbe->afterNextPaint(shownView->overviewTableView(), reportRows);
        shownView->overviewTableView()->update();
    }
};

// The menu and reload notifications are ignored here, as this host has no menu and no other tool
// to refresh.
class Application : public BVApplicationDelegate {
public:
    void cacheMenuItemForInsertedChecklist(const BVProject&) override { }
    void cacheMenuItemForUpdatedChecklist(const BVProject&) override { }
    void cacheMenuItemForDeletedChecklist(const BVProject&) override { }
    void reloadActiveOverview() override { }
    void switchToProjectsToolSelectingProjectAtIndex(int64_t index) override
    {
        HostProbe::heard(QStringLiteral("projects tool %1").arg(index));
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    HostProbe::pinFont();
    HostProbe probe;
    shownProbe = &probe;
    BVColorManager::setInstance(std::make_shared<BVMacBrivantaColorManager>());
    BVImageManager::setInstance(std::make_shared<BVMacImageManager>());
    NXEnvironment::setDesktop(true);
    int32_t folder = BVSchemaManager::standardBaseFolder();
    // On failure the program ends with exit code 1 before any window or "ready" line appears.
    if (!BVSchemaManager::openSchema(BVSchemaManager::schemaPathUsingBaseFolder(folder), folder))
        return 1;
    Application application;
    // The instance is the address of a local variable, which is why it is cleared again after the
    // event loop.
    BVApplicationDelegate::setInstance(&application);

    // Declared before the window, so it outlives the list view that uses it as delegate.
    BVMacMoreTasksOverviewDelegate look;
    platform::Window window(QSizeF(900, 500));
    shownWindow = &window;
    window.setWindowTitle(QStringLiteral("Inbox"));
    window.setBackgroundColor(Qt::white);
    // "focus editor" when typing starts somewhere.
    window.fieldEditor(true)->setObjectName(QStringLiteral("editor"));
    // The cast is unchecked and relies on this look building a BVMacTabularOverview for "inbox".
    shownView = static_cast<BVMacTabularOverview*>(
        look.createOverviewForToolWithIdentifier(QStringLiteral("inbox"), QRectF(0, 0, 900, 500)));
    shownView->setDelegate(&look);
    window.contentView()->addSubview(shownView);
    auto controller = std::make_shared<Inbox>();
    shownView->setController(controller);
    // The host makes these calls itself, in the order load, will appear, did appear, once the view
    // has its controller.
    controller->overviewDidLoad();
    controller->overviewWillAppear();
    controller->overviewDidAppear();

    // Only the empty area is reported at the start. Rows already in the database are not printed
    // until the first commit.
    probe.afterNextPaint(shownView->overviewTableView(), [] {
        BVMacEmptyContainerView* container = shownView->overviewContainer();
        // The point is the middle of the area below the title bar. With a container 500 high and a
        // bar ending at 40, y is 40 + 460 / 2 = 270.
        const QRectF titleBar = shownView->overviewTitleBar()->frame();
        HostProbe::reportPoint(
            QStringLiteral("empty list"), container,
            QPointF(container->frame().width() / 2,
                    titleBar.bottom() + (container->frame().height() - titleBar.bottom()) / 2));
        HostProbe::report(QStringLiteral("ready"));
    });
    window.show();
    const int result = app.exec();
    // Cleared while the delegate still exists, so no pointer to it is left when main's locals are
    // destroyed.
    BVApplicationDelegate::setInstance(nullptr);
    return result;
}
