// Host program of the two-pane journey: a tool's screen in a real window, over a controller
// whose navigation list has three projects and whose task list starts empty. It prints what the
// controller hears ("heard ..."), where the keyboard goes ("focus title", "focus task list") and
// the probe lines the test drives it by.
#include "e2e/HostProbe.h"
#include "overview/BVOverviewCell.h"
#include "overview/BVOverviewController.h"
#include "platform/Window.h"
#include "screens/BVMacTabularOverview.h"
#include "toolkit/BVMacTextField.h"

#include <QApplication>
#include <QFont>

namespace {

void heard(const QString& call)
{
    // Adds the word itself and uses the plain report, so these lines share one output with the
    // "focus" ones.
    HostProbe::report(QStringLiteral("heard ") + call);
}

QString at(const BVIndexPath& path)
{
    return QStringLiteral("(%1,%2)").arg(path.section()).arg(path.row());
}

// A row with an editable title.
class TitleCell : public BVMacTableViewCell, public BVOverviewCell {
public:
    // One field is both ends of the keyboard chain, and it is registered as activatable so that it
    // can be edited in place.
    explicit TitleCell(const BVIndexPath& path)
        : BVMacTableViewCell(path)
    {
        title = createLabelView();
        contentView()->addSubview(title);
        addActivatableField(title);
        setFirstKeyView(title);
        setLastKeyView(title);
    }
    // Answers the overview's interface with the path the table cell holds. The qualified name is
    // needed: a plain call would come back to this override without end.
    BVIndexPath indexPath() const override { return BVMacTableViewCell::indexPath(); }
    void layoutContentView(const QRectF& rect) override
    {
        // Margins of 8 on both sides: a row 300 wide gives a title 284 wide.
        title->setFrame(QRectF(rect.x() + 8, rect.y() + 11, rect.width() - 16, 22));
    }
    void textFieldDidBecomeFirstResponder(platform::TextField*, uint64_t) override
    {
        HostProbe::report(QStringLiteral("focus title"));
    }

    BVMacTextField* title;
};

// The projects stay as they are, while tasks changes in two steps: a placeholder adds an empty
// entry, then a commit fills it. The row counts are read from these lists on each call.
class Controller : public BVOverviewController {
public:
    bool hasNavigation() const override { return true; }
    int64_t numberOfSectionsInNavigation() override { return 1; }
    int64_t numberOfRowsInNavigationSection(int64_t) override { return projects.size(); }
    void configureNavigationCell(BVOverviewCell* cell, const BVIndexPath& path) override
    {
        // The cell arrives as the overview's interface, so it is cast across to the row class to
        // reach its label. A cell of another class is left as it is.
        if (auto* row = dynamic_cast<TitleCell*>(cell))
            BVMacTableViewCell::setTextForLabelView(projects.value(path.row()), row->title);
    }
    void navigationDidSelectRowAtIndexPath(const BVIndexPath& path) override
    {
        heard(QStringLiteral("navigation select ") + at(path));
    }
    QString overviewTitle() override { return QStringLiteral("Groceries"); }
    int64_t numberOfSectionsInOverview() override { return 1; }
    int64_t numberOfRowsInOverviewSection(int64_t) override { return tasks.size(); }
    void configureOverviewCell(BVOverviewCell* cell, const BVIndexPath& path) override
    {
        if (auto* row = dynamic_cast<TitleCell*>(cell))
            BVMacTableViewCell::setTextForLabelView(tasks.value(path.row()), row->title);
    }
    void overviewInsertPlaceholderRowAtIndexPath(const BVIndexPath& path) override
    {
        // The empty title makes the row count include the new row before anything is typed. In the
        // empty list a placeholder at (0,0) turns the count from 0 to 1.
        tasks.insert(path.row(), QString());
        heard(QStringLiteral("insert placeholder ") + at(path));
    }
    bool overviewCanInlineInsertRowAtIndexPath(const BVIndexPath&) override { return true; }
    bool overviewCanInlineEditRowAtIndexPath(const BVIndexPath&) override { return true; }
    // The typed text is fetched from the cell on screen through the overview. If there is no
    // overview, or no such cell, the title is empty.
    void overviewCommitEditingStyle(int32_t style, const BVIndexPath& path) override
    {
        auto* row = overview() ? dynamic_cast<TitleCell*>(overview()->overviewCellForRowAtIndexPath(path))
                               : nullptr;
        const QString title = row ? row->title->stringValue() : QString();
        // An insert assigns just as an edit does, because the placeholder has already made the
        // entry: typing "Eggs" in the first row sets tasks[0] and the count stays 1. The row must
        // therefore exist by now. Other styles are only printed.
        if (style == BVEditingStyleInsert || style == BVEditingStyleEdit)
            tasks[path.row()] = title;
        heard(QStringLiteral("commit %1 %2 \"%3\"").arg(style).arg(at(path), title));
    }

    QStringList projects{QStringLiteral("Home"), QStringLiteral("Garden"), QStringLiteral("Work")};
    QStringList tasks;
};

// The task list says when it takes the keyboard.
class ReportingTable : public BVMacTableView {
public:
    using BVMacTableView::BVMacTableView;
    // Prints when the table is asked to take the keyboard, before the base class gives its answer.
    bool becomeFirstResponder() override
    {
        HostProbe::report(QStringLiteral("focus task list"));
        return BVMacTableView::becomeFirstResponder();
    }
};

class HostOverview : public BVMacTabularOverview {
    // BVMacOverview::create builds the object, so that class is let in to the members that are not
    // public.
    friend class BVMacOverview;

public:
    // The place where the reporting table gets into the screen: the overview obtains its task
    // table from here. Several rows may be selected at once.
    BVMacTableView* createOverviewTableViewWithFrame(const QRectF& frame, BVMacTitleBar*) override
    {
        auto* table = new ReportingTable(frame);
        table->setAllowsMultipleSelections(true);
        return table;
    }

protected:
    using BVMacTabularOverview::BVMacTabularOverview;
};

// Supplies the screen and its rows. Navigation rows, task rows and rows being inserted are all
// TitleCells, which is what the controller's casts look for when it fills them or reads them back.
class Appearance : public BVMacOverviewDelegate {
public:
    BVMacOverview* createOverviewForToolWithIdentifier(const QString&, const QRectF& frame) override
    {
        return BVMacOverview::create<HostOverview>(frame);
    }
    BVMacTableViewCell* navigationCellForIndexPath(const BVIndexPath& path) override
    {
        return new TitleCell(path);
    }
    BVMacTableViewCell* overviewCellForIndexPath(const BVIndexPath& path) override
    {
        return new TitleCell(path);
    }
    BVMacTableViewCell* overviewInsertCellForIndexPath(const BVIndexPath& path) override
    {
        return new TitleCell(path);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QFont font(QStringLiteral("DejaVu Sans"));
    // Set in pixels, so the text's size does not follow the screen's resolution, and before any
    // view is made, so that all of them start with it.
    font.setPixelSize(13);
    QApplication::setFont(font);
    HostProbe probe;
    auto controller = std::make_shared<Controller>();
    // Declared before the window and so destroyed after it; the view is given its bare address.
    Appearance appearance;

    platform::Window window(QSizeF(800, 500));
    window.setWindowTitle(QStringLiteral("Brivanta tasks"));
    window.setBackgroundColor(Qt::white);
    // The cast is unchecked and holds because the factory above makes a HostOverview, which
    // derives from BVMacTabularOverview. It must be revisited if the factory returns another kind.
    auto* view = static_cast<BVMacTabularOverview*>(
        appearance.createOverviewForToolWithIdentifier(QStringLiteral("Projects"),
                                                       QRectF(0, 0, 800, 500)));
    view->setDelegate(&appearance);
    view->setController(controller);
    window.contentView()->addSubview(view);
    // Both reloads come after the delegate, which makes the cells, and the controller, which gives
    // the counts and texts. The navigation gets three rows, the task list none.
    view->reloadNavigationData();
    view->reloadOverviewData();

    probe.afterNextPaint(&window, [&] {
        BVMacEmptyContainerView* container = view->overviewContainer();
        const QRectF titleBar = view->overviewTitleBar()->frame();
        // The middle of the area below the title bar. If the container is 500 high and the bar
        // ends at 64, y is 64 + 436 / 2 = 282.
        HostProbe::reportPoint(QStringLiteral("empty list"), container,
                               QPointF(container->frame().width() / 2,
                                       titleBar.bottom() + (container->frame().height()
                                                            - titleBar.bottom()) / 2));
        BVMacTableViewCell* garden =
            view->navigationTableView()->cellForRowAtIndexPath(BVIndexPath(0, 1));
        // Without a cell for the second project its line is left out, but "ready" is still
        // printed.
        if (garden)
            HostProbe::reportCentre(QStringLiteral("project Garden"), garden);
        HostProbe::report(QStringLiteral("ready"));
    });
    window.show();
    return app.exec();
}
