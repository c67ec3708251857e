// A tool's two-pane screen driven by its controller: the panes a controller with and without
// navigation gets, the navigation actions, the search bar, the row commands and Tab between the
// two lists.
#include "OverviewFixture.h"
#include "gui/MouseEvents.h"

#include "platform/Window.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// The fixture logs every reported call in one list, so a test picks out its own group by the start
// of the name. The order of the log is kept, which lets the callers check sequence as well as
// content. The match is case sensitive, and an empty prefix would return the whole log.
QStringList controllerCallsStartingWith(const QStringList& calls, const QString& prefix)
{
    QStringList matching;
    for (const QString& call : calls)
        if (call.startsWith(prefix))
            matching << call;
    return matching;
}

// Calls one per line, readable in a failure message.
std::string lines(const QStringList& calls)
{
    // The joined text lets one comparison cover count, order and arguments at once; a missing or
    // extra call shows up as a line of its own.
    return calls.join('\n').toStdString();
}

} // namespace

// Builds the screen twice, first with the fixture's default of a navigation pane and then with
// false, and compares the split view's children and frames.
TEST(Overview, NavigationPaneIsBuiltOnlyForAControllerWithNavigation)
{
    OverviewScreen withList;
    BVMacSplitView* split = withList.view->splitView();
    // An assertion rather than an expectation, because at(1) below must not run on a shorter list.
    ASSERT_EQ(split->subviews().size(), 2);
    EXPECT_EQ(split->subviews().at(1), withList.view->overviewContainer());
    // The list is 200 wide with no divider between the panes.
    EXPECT_EQ(split->subviews().at(0)->frame(), QRectF(0, 0, 200, 600));
    // The overview starts exactly where the list ends and takes the rest of the 800 wide screen:
    // 200 + 600 = 800.
    EXPECT_EQ(withList.view->overviewContainer()->frame(), QRectF(200, 0, 600, 600));
    EXPECT_TRUE(withList.navigationTable()->isDescendantOf(split));
    // Its title bar and toolbar exist, hidden.
    EXPECT_TRUE(withList.view->navigationTitleBar()->isHidden());
    EXPECT_TRUE(withList.view->navigationToolbar()->isHidden());

    OverviewScreen without(false);
    split = without.view->splitView();
    // Comparing the whole list shows both that there is a single pane and that it is the overview
    // container, which then fills all 800 points.
    EXPECT_EQ(split->subviews(), QList<platform::View*>{without.view->overviewContainer()});
    EXPECT_EQ(without.view->overviewContainer()->frame(), QRectF(0, 0, 800, 600));
    EXPECT_EQ(without.view->navigationScrollView(), nullptr);
    // The navigation table stays outside the tree and is still served.
    EXPECT_EQ(without.navigationTable()->superview(), nullptr);
    // The screen must stay the data source even of a table that is never shown, so that code
    // asking for navigation rows works the same with and without the pane.
    EXPECT_EQ(without.navigationTable()->dataSource(), without.view.get());
    EXPECT_EQ(without.view->numberOfSectionsInTableView(without.navigationTable()), 2);
    // Title calls without a navigation title bar are harmless.
    without.view->setNavigationTitle("Projects");
}

// Grows the screen from 800 by 600 to 1000 by 700. The navigation list keeps its 200, so the whole
// extra width goes to the overview: 1000 - 200 = 800. Both panes share the new height.
TEST(Overview, OverviewTitleComesFromTheControllerAndWindowGrowthGoesToTheTaskList)
{
    OverviewScreen screen;
    EXPECT_EQ(screen.view->overviewTitleBar()->titleView()->stringValue(), "Groceries");
    screen.view->setFrameSize(QSizeF(1000, 700));
    EXPECT_EQ(screen.view->splitView()->subviews().at(0)->frame().width(), 200);
    EXPECT_EQ(screen.view->overviewContainer()->frame(), QRectF(200, 0, 800, 700));
}

TEST(Overview, NavigationActionsBecomeToolbarItemsThatReportTheirIndex)
{
    OverviewScreen screen(true, {"Add", "Edit", "Remove"});
    BVMacContextToolbar* toolbar = screen.view->navigationToolbar();
    ASSERT_EQ(toolbar->countItems(), 3);
    // The index is what the controller is told later, so it has to equal the action's place in the
    // list handed to the screen.
    for (int64_t i = 0; i < 3; ++i)
        EXPECT_EQ(toolbar->itemAtIndex(i)->index(), i);
    EXPECT_EQ(toolbar->itemAtIndex(1)->identifier(), "Edit");
    EXPECT_EQ(toolbar->itemAtIndex(1)->title(), "Edit");
    EXPECT_EQ(toolbar->toolbarIdentifier(), "NavigationToolbar");

    // Pressing the real button runs the full path from button to toolbar to screen to controller.
    // "Edit" is second in the list, hence the report with index 1.
    toolbar->itemButtonPressed(toolbar->buttonAtIndex(1));
    // A toolbar of any other name reports an overview action.
    BVMacContextToolbar other;
    // This loose toolbar is not part of the screen, so the identifier alone can decide where its
    // report goes. Both the overview's own name and an unknown one end up as overview actions.
    other.setToolbarIdentifier(screen.view->overviewToolbarIdentifier());
    screen.view->didSelectItemWithIndex(&other, 2);
    other.setToolbarIdentifier("SomethingElse");
    screen.view->didSelectItemWithIndex(&other, 0);
    // The entire log is compared, so building the screen and its toolbar must not have reported
    // anything to the controller either.
    EXPECT_EQ(screen.calls, (QStringList{"didInvokeNavigationAction 1",
                                         "didInvokeOverviewAction 2",
                                         "didInvokeOverviewAction 0"}));
}

TEST(Overview, SearchBarShowsAndHidesOnceEach)
{
    OverviewScreen screen;
    BVMacSearchBar* bar = screen.view->overviewSearchBar();
    // A closed bar is told by its height of 0, not by a missing bar: the object exists from the
    // start and can be given text.
    EXPECT_EQ(bar->height(), 0);
    // The text is set before the bar is opened so that showing it has something to search for
    // again.
    bar->searchField()->setStringValue("milk");

    // The second call has to do nothing. If it ran in full, the height could grow past 40 and the
    // controller would see "milk" searched twice.
    screen.view->showOverviewSearchBar();
    screen.view->showOverviewSearchBar();
    EXPECT_EQ(bar->height(), 40);
    EXPECT_TRUE(screen.view->isOverviewSearchBarVisible());
    // The bar lies above the title bar, which moved down by its height.
    EXPECT_EQ(bar->frame().top(), 0);
    EXPECT_EQ(screen.view->overviewTitleBar()->frame().top(), 40);

    // Again a repeated call, which must neither move the title bar above 0 nor send a second
    // clear.
    screen.view->hideOverviewSearchBar();
    screen.view->hideOverviewSearchBar();
    EXPECT_EQ(bar->height(), 0);
    EXPECT_EQ(screen.view->overviewTitleBar()->frame().top(), 0);
    // didAppear searched again once, didDisappear cleared once.
    EXPECT_EQ(lines(controllerCallsStartingWith(screen.calls, "overviewDid")),
              "overviewDidSearchForString milk\noverviewDidClearSearch");
}

// The search bar's field and button are made once the overview has painted; Find before that
// makes them at once, with the controller's texts, and the field takes the keyboard.
TEST(Overview, TheSearchBarIsMadeAfterTheFirstPaintOrByAnEarlierFind)
{
    // Each pass makes a new screen and window, so content built in one pass cannot satisfy the
    // checks of the other.
    for (const bool findFirst : {false, true}) {
        SCOPED_TRACE(findFirst ? "Find before the first paint" : "first paint");
        OverviewScreen screen;
        // The texts arrive while the field and labels do not exist yet. They have to be remembered
        // and applied when the content is made, which the checks after the branch confirm for both
        // ways of making it.
        screen.view->setOverviewSearchTitle("Find in this list");
        screen.view->setOverviewSearchPlaceholder("Search Term");
        screen.view->setOverviewSearchCategories({"All Fields", "Notes"});
        // Declared after the screen, so the window is destroyed first.
        platform::Window window(QSizeF(800, 600));
        BVMacTabularOverview* view = screen.showIn(window);
        BVMacSearchBar* bar = view->overviewSearchBar();
        window.show();
        if (findFirst) {
            view->showOverviewSearchBar();
            EXPECT_TRUE(bar->isContentBuilt());
            // The keyboard focus belongs to the line edit inside the search field, not to the
            // field's own wrapper.
            EXPECT_EQ(window.focusWidget(), bar->searchField()->lineEdit());
        } else {
            // Showing the window does not build the content by itself; that waits until events are
            // processed in the loop below.
            EXPECT_FALSE(bar->isContentBuilt());
            // The loop ends as soon as the content is there. The five second limit turns a paint
            // that never comes into a failed check instead of a hanging test.
            const QDeadlineTimer deadline(5000);
            while (!bar->isContentBuilt() && !deadline.hasExpired())
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            EXPECT_TRUE(bar->isContentBuilt());
        }
        EXPECT_EQ(bar->titleLabel()->stringValue(), "Find in this list");
        EXPECT_EQ(bar->searchField()->placeholderString(), "Search Term");
        EXPECT_EQ(bar->categoryMenu()->actions().size(), 2);
        // After an early Find this is the second call to show, and the result has to be the same
        // 40 high bar with the field at the same place as after a paint.
        view->showOverviewSearchBar();
        EXPECT_EQ(bar->frame().height(), 40);
        EXPECT_EQ(bar->searchField()->frame(), QRectF(340, 9, 160, 23));
    }
}

TEST(Overview, NullSearchTextsShowEmptyAndBarReportsReachTheController)
{
    OverviewScreen screen;
    BVMacSearchBar* bar = screen.view->overviewSearchBar();
    screen.view->setOverviewSearchTitle("Find:");
    // A real title comes first, so the null string has to replace "Find:" and cannot pass just
    // because nothing was set.
    screen.view->setOverviewSearchTitle(QString());
    EXPECT_EQ(bar->titleLabel()->stringValue(), "");
    // A null QString compares equal to an empty one, so the check above cannot tell them apart and
    // this one is needed.
    EXPECT_FALSE(bar->titleLabel()->stringValue().isNull());
    screen.view->setOverviewSearchPlaceholder(QString());
    EXPECT_EQ(bar->searchField()->placeholderString(), "");
    screen.view->setOverviewSearchDoneLabel(QString());
    EXPECT_EQ(bar->doneButton()->title(), "");

    // The reports are made by calling the handlers directly, in the order in which the log is
    // checked below.
    bar->searchFieldCategoryTriggered(2);
    bar->doneButtonPressed();
    screen.view->didSelectScope(screen.view->overviewTitleBar(), 1);
    screen.view->titleBarDidSelectStatusIcon(screen.view->overviewTitleBar());
    screen.view->didSelectFilterItemAtIndexPath(screen.view->overviewTitleBar(), BVIndexPath(0, 3));
    // A filter button without a choice reports nothing.
    screen.view->didSelectFilterItemAtIndexPath(screen.view->overviewTitleBar(), std::nullopt);
    // The prefix is the wider "overview" here because the status icon's call does not begin with
    // "overviewDid". An exact match also shows that the filter call without a path added no line.
    EXPECT_EQ(lines(controllerCallsStartingWith(screen.calls, "overview")),
              // A new category searches again with the field's (empty) text.
              lines({"overviewDidSelectSearchCategoryAtIndex 2", "overviewDidClearSearch",
                     "overviewDidExitSearch",
                     "overviewDidSelectScope 1", "overviewStatusIconSelected",
                     "overviewDidSelectFilterItemAtIndexPath (0,3)"}));
}

TEST(Overview, RowChangesReachTheTablesAndAnimationsBecomeNoneOrFive)
{
    // The tables show every change at once: any animation is 5, none stays 0.
    const struct {
        // The code goes in and the table value is expected out. Zero alone stays 0; the negative
        // row shows that the test is for not zero rather than for above zero.
        int32_t code;
        int32_t table;
    } animations[] = {{0, 0}, {2, 5}, {3, 5}, {5, 5}, {-1, 5}};
    for (const auto& animation : animations)
        EXPECT_EQ(BVMacOverview::tableAnimation(animation.code), animation.table) << animation.code;

    OverviewScreen screen;
    screen.view->reloadNavigationData();
    screen.view->reloadOverviewData();
    ASSERT_EQ(screen.navigationTable()->numberOfRowsInSection(0), 3);
    // Section 0 holds rows 0 to 2, so row 3 is one past the last and the new row is appended.
    screen.view->insertNavigationRowsAtIndexPaths({BVIndexPath(0, 3)}, 3);
    screen.view->insertOverviewRowsAtIndexPaths({BVIndexPath(0, 0)}, 0);
    EXPECT_EQ(screen.navigationTable()->numberOfRowsInSection(0), 4);
    // The task list goes from 3 rows to 4 with the insertion at the top, and the deletion of two
    // rows below leaves 4 - 2 = 2.
    EXPECT_EQ(screen.view->numberOfCachedRowsInOverviewSection(0), 4);
    screen.view->deleteOverviewRowsAtIndexPaths({BVIndexPath(0, 1), BVIndexPath(0, 2)}, 0);
    EXPECT_EQ(screen.view->numberOfCachedRowsInOverviewSection(0), 2);
    // A section the table does not have answers 0 instead of failing.
    EXPECT_EQ(screen.view->numberOfCachedRowsInOverviewSection(5), 0);
}

TEST(Overview, DeleteCommandPassesStyleOneForNavigationAndEachSelectedTaskRow)
{
    OverviewScreen screen;
    screen.view->reloadNavigationData();
    screen.view->selectNavigationRowAtIndex(1);
    EXPECT_EQ(screen.view->selectedNavigationRow(), BVIndexPath(0, 1));
    // Selecting rows may report to the controller too, so the log is emptied to leave what the
    // delete command causes.
    screen.calls.clear();
    screen.navigationTable()->performDeleteSelectedRows();
    EXPECT_EQ(controllerCallsStartingWith(screen.calls, "navigationCommit"),
              QStringList{"navigationCommitEditingStyle 1 (0,1)"});

    screen.view->reloadOverviewData();
    screen.overviewTable()->selectCellWithIndexPath(BVIndexPath(0, 0));
    // The false argument adds row 2 to the selection; row 0 stays selected, as the set below
    // shows.
    screen.overviewTable()->selectCell(
        screen.overviewTable()->cellForRowAtIndexPath(BVIndexPath(0, 2)), false);
    EXPECT_EQ(screen.view->allSelectedOverviewRows(),
              (QSet<BVIndexPath>{BVIndexPath(0, 0), BVIndexPath(0, 2)}));
    screen.calls.clear();
    screen.view->performDeleteSelectedOverviewRows();
    // The rows are committed from the bottom up. Were row 0 removed first, the old row 2 would
    // become row 1 and the second path would name the wrong row.
    EXPECT_EQ(controllerCallsStartingWith(screen.calls, "overviewCommit"),
              (QStringList{"overviewCommitEditingStyle 1 (0,2)",
                           "overviewCommitEditingStyle 1 (0,0)"}));
}

TEST(Overview, RowsFromTheNavigationListAreRefusedOnTheTaskList)
{
    OverviewScreen screen;
    const QList<BVIndexPath> dragged{BVIndexPath(0, 1)};
    // Both the question before the drop and the drop itself are refused, so a caller that skips
    // the first still cannot move navigation rows into the task list.
    EXPECT_FALSE(screen.view->willDropSourceIndexPaths(screen.overviewTable(), dragged,
                                                       screen.navigationTable(), BVIndexPath(0, 0)));
    EXPECT_FALSE(screen.view->didDropSourceIndexPaths(screen.overviewTable(), dragged,
                                                      screen.navigationTable(), BVIndexPath(0, 0)));
    // Task rows dropped on the navigation list go to the controller, naming this screen.
    EXPECT_TRUE(screen.view->willDropSourceIndexPaths(screen.navigationTable(), dragged,
                                                      screen.overviewTable(), BVIndexPath(0, 2)));
    // One line in the whole log means that the two refused drops were turned down by the screen
    // without asking the controller.
    EXPECT_EQ(screen.calls,
              QStringList{"navigationWillDropSourceIndexPaths (0,1) from-this (0,2)"});
}

namespace {

// A subclass whose own table factory asks for cached rows while no table exists yet.
class EarlyAskingOverview : public BVMacTabularOverview {
    // BVMacOverview::create makes the object, and friendship lets it reach what this class keeps
    // from the public.
    friend class BVMacOverview;

public:
    // No row count can be -1, so a 0 read later proves that the factory ran and got an answer.
    int64_t cachedRowsBeforeTable = -1;

    // The question has to come before the call to the base, since that call is what makes the
    // table.
    BVMacTableView* createOverviewTableViewWithFrame(const QRectF& frame,
                                                     BVMacTitleBar* titleBar) override
    {
        cachedRowsBeforeTable = numberOfCachedRowsInOverviewSection(0);
        return BVMacTabularOverview::createOverviewTableViewWithFrame(frame, titleBar);
    }

protected:
    using BVMacTabularOverview::BVMacTabularOverview;
};

} // namespace

TEST(Overview, CachedRowsBeforeAnyTableIsZero)
{
    // The factory runs inside create, so the recorded count can be read as soon as it returns. The
    // test owns the view.
    std::unique_ptr<EarlyAskingOverview> view(
        BVMacOverview::create<EarlyAskingOverview>(QRectF(0, 0, 400, 300)));
    EXPECT_EQ(view->cachedRowsBeforeTable, 0);
    EXPECT_TRUE(view->overviewTableView()->allowsMultipleSelections());
    EXPECT_EQ(view->overviewView(), view->overviewTableView());
}

TEST(Overview, TabInTheNavigationListMovesTheFocusToTheTaskList)
{
    OverviewScreen screen;
    platform::Window window(QSizeF(800, 600));
    BVMacTabularOverview* view = screen.showIn(window);
    view->reloadNavigationData();
    view->reloadOverviewData();
    // Tab only means something here if the focus really starts in the navigation list, so the test
    // stops when that fails.
    ASSERT_TRUE(window.makeFirstResponder(view->navigationTableView()));

    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    // The key is sent through the window, as typed input would be, and not straight to a table's
    // handler.
    window.sendKeyEvent(platform::Window::keyEvent(tab));
    EXPECT_EQ(window.firstResponder(), view->overviewTableView());
}
