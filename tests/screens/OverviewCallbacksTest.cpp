// Every callback the tables of a tool's screen make, asked by the navigation table, the task
// table and a table the screen does not serve: which controller or delegate operation answers,
// and what comes back.
#include "OverviewFixture.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Checks how the tabular view routes table callbacks by running each entry of a list for the
// navigation table, the overview table and a foreign one. The screen fixture records the
// operations that get called, the text overloads turn the returned value into a string, and both
// are joined and compared with the string expected for that table. Two further tests cover the
// insert cell with its log lines, and a view left without controller and delegate. The recorded
// calls build up in the fixture, so they are cleared wherever a check concerns a single callback.
const BVIndexPath kPath(0, 1);

// The overloads are chosen by the exact return type of a callback. A plain int would be ambiguous
// between this one and the bool one, and a raw pointer to an unrelated class would silently
// convert to bool and read YES.
QString text(int64_t value)
{
    return QString::number(value);
}
QString text(bool value)
{
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}
// Null and empty stay apart: a null string gives the bare word null, an empty one gives a pair of
// quotes. A title Nav therefore appears with its quotes in the expected text, which also tells it
// from a real title "null".
QString text(const QString& value)
{
    return value.isNull() ? QStringLiteral("null") : '"' + value + '"';
}
// An empty optional means that the view offers no position at all, which is different from any
// path it could return.
QString text(const std::optional<BVIndexPath>& path)
{
    return path ? pathText(*path) : QStringLiteral("none");
}
// Colours and images are compared by identifier. The expected strings repeat the operation's name
// after the arrow, which shows that the object returned is the one that operation handed out.
QString text(const std::shared_ptr<BVColor>& colour)
{
    return colour ? colour->identifier() : QStringLiteral("null");
}
QString text(const std::shared_ptr<BVImage>& image)
{
    return image ? image->identifier() : QStringLiteral("null");
}
QString text(const std::shared_ptr<platform::Menu>& menu)
{
    return menu ? menu->title() : QStringLiteral("null");
}
// Takes over the header and deletes it once the answer is known, so the caller must not use the
// pointer after this call.
QString text(BVMacSectionHeaderView* header)
{
    const QString answer = header ? QStringLiteral("header") : QStringLiteral("null");
    delete header;
    return answer;
}

struct Callback {
    // Printed with the asking table when a comparison fails, since all entries run inside a single
    // test.
    const char* name;
    // Runs the callback for the table and describes the answer ("" for none).
    std::function<QString(BVMacTabularOverview&, BVMacTableView*, BVMacTableViewCell* reusable)>
        run;
    // "calls made => answer", per asking table.
    QString navigation;
    QString overview;
    // The foreign strings all begin with the arrow, because no operation may be called for a table
    // the screen does not serve.
    QString foreign;
};

// A cell answered by the view: the one it was given, a new one (deleted here) or none.
QString cellAnswer(BVMacTableViewCell* cell, BVMacTableViewCell* reusable)
{
    // Null is tested before the comparison with the reusable cell. In entries that pass no
    // reusable cell both pointers can be null, and the other order would report "reusable" for a
    // missing cell.
    if (!cell)
        return QStringLiteral("null");
    // The reusable cell is a local variable of the test loop, so it must be left alone here; only
    // a cell made by the view reaches the delete below.
    if (cell == reusable)
        return QStringLiteral("reusable");
    delete cell;
    return QStringLiteral("new");
}

// Both the address and the title passed with it show up in the expected strings of the URL
// entries, so a change here has to be made there too.
const QUrl kUrl(QStringLiteral("https://example.org/a"));

// The list is built on the first call and lives until the program ends, which lets the test hold
// references to its strings.
const QList<Callback>& callbacks()
{
    using V = BVMacTabularOverview;
    using T = BVMacTableView*;
    using C = BVMacTableViewCell*;
    // Several calls in one entry are joined with "; " in the order they were made, so the order is
    // tested too. For commitEditingStyle, the navigation side is called for style 1 only, while
    // the overview side gets 1, 2 and 3 unchanged and the unknown 7 as 0. In the entry that names
    // the table, the foreign table also reads Navigation yet gets 0 sections, so the name alone
    // does not decide who answers.
    static const QList<Callback> list{
        {"cellForRowAtIndexPath with a reusable cell",
         [](V& v, T t, C r) { return cellAnswer(v.cellForRowAtIndexPath(t, kPath, r), r); },
         "configureNavigationCell cell (0,1) => reusable",
         "configureOverviewCell cell (0,1) => reusable", " => reusable"},
        {"cellForRowAtIndexPath without a reusable cell",
         [](V& v, T t, C) { return cellAnswer(v.cellForRowAtIndexPath(t, kPath, nullptr), nullptr); },
         "navigationCellForIndexPath (0,1); configureNavigationCell cell (0,1) => new",
         "overviewCellForIndexPath (0,1); configureOverviewCell cell (0,1) => new", " => null"},
        {"placeholderCellForRowAtIndexPath",
         [](V& v, T t, C) {
             // For the overview table the delegate is asked for an insert cell first, then the
             // placeholder row is inserted, and only then is the cell configured. The navigation
             // table gets null without any call.
             return cellAnswer(v.placeholderCellForRowAtIndexPath(t, kPath), nullptr);
         },
         " => null",
         "overviewInsertCellForIndexPath (0,1); overviewInsertPlaceholderRowAtIndexPath (0,1); "
         "configureOverviewCell cell (0,1) => new",
         " => null"},
        {"numberOfSectionsInTableView, naming the table",
         [](V& v, T t, C) { return text(v.numberOfSectionsInTableView(t)) + ' ' + t->debugName(); },
         "numberOfSectionsInNavigation => 2 Navigation", "numberOfSectionsInOverview => 1 Overview",
         " => 0 Navigation"},
        {"numberOfRowsInSection", [](V& v, T t, C) { return text(v.numberOfRowsInSection(t, 0)); },
         "numberOfRowsInNavigationSection 0 => 3", "numberOfRowsInOverviewSection 0 => 3",
         " => 0"},
        {"titleForHeaderInSection",
         [](V& v, T t, C) { return text(v.titleForHeaderInSection(t, 1)); },
         "titleForHeaderInNavigationSection 1 => \"Nav\"",
         "titleForHeaderInOverviewSection 1 => \"Tasks\"", " => null"},
        {"viewForHeaderInSection", [](V& v, T t, C) { return text(v.viewForHeaderInSection(t, 1)); },
         "navigationViewForHeaderInSection 1 => header",
         "overviewViewForHeaderInSection 1 => header", " => null"},
        {"heightForHeaderInSection",
         [](V& v, T t, C) { return QString::number(v.heightForHeaderInSection(t, 1)); },
         "heightForHeaderInNavigationSection 1 => 31", "heightForHeaderInOverviewSection 1 => 27",
         " => 0"},
        {"backgroundColorForTableView",
         [](V& v, T t, C) { return text(v.backgroundColorForTableView(t)); },
         "navigationBackgroundColor => navigationBackgroundColor",
         "overviewBackgroundColor => overviewBackgroundColor", " => null"},
        {"backgroundTileForTableView",
         [](V& v, T t, C) { return text(v.backgroundTileForTableView(t)); },
         "navigationBackgroundTile => navigationBackgroundTile", " => null", " => null"},
        {"backgroundColorForSection",
         [](V& v, T t, C) { return text(v.backgroundColorForSection(t, 2)); },
         "navigationBackgroundColorForSection 2 => navigationBackgroundColorForSection 2",
         "overviewBackgroundColorForSection 2 => overviewBackgroundColorForSection 2", " => null"},
        {"rowSeparatorColorForTableView",
         [](V& v, T t, C) { return text(v.rowSeparatorColorForTableView(t)); },
         "navigationRowSeparatorColor => navigationRowSeparatorColor",
         "overviewRowSeparatorColor => overviewRowSeparatorColor", " => null"},
        {"rowSeparatorImageForTableView",
         [](V& v, T t, C) { return text(v.rowSeparatorImageForTableView(t)); },
         "navigationRowSeparatorImage => navigationRowSeparatorImage", " => null", " => null"},
        {"didSelectRowAtIndexPath",
         [](V& v, T t, C) { v.didSelectRowAtIndexPath(t, kPath); return QString(); },
         "navigationDidSelectRowAtIndexPath (0,1) => ",
         "overviewDidSelectRowAtIndexPath (0,1) => ", " => "},
        {"didDoubleClickRowAtIndexPath",
         [](V& v, T t, C) { v.didDoubleClickRowAtIndexPath(t, kPath); return QString(); },
         "navigationDidDoubleSelectRowAtIndexPath (0,1) => ",
         "overviewDidDoubleSelectRowAtIndexPath (0,1) => ", " => "},
        {"accessoryButtonTappedForRowWithIndexPath",
         [](V& v, T t, C) {
             // Accessory clicks are passed on for the overview table only; the navigation table
             // expects an empty call list here and in the double-click entry below.
             v.accessoryButtonTappedForRowWithIndexPath(t, kPath);
             return QString();
         },
         " => ", "overviewAccessoryButtonTapped (0,1) => ", " => "},
        {"accessoryButtonDoubleTappedForRowWithIndexPath",
         [](V& v, T t, C) {
             v.accessoryButtonDoubleTappedForRowWithIndexPath(t, kPath);
             return QString();
         },
         " => ", "overviewAccessoryButtonDoubleTapped (0,1) => ", " => "},
        {"canEditRowAtIndexPath", [](V& v, T t, C) { return text(v.canEditRowAtIndexPath(t, kPath)); },
         "navigationCanEditRowAtIndexPath (0,1) => YES",
         "overviewCanEditRowAtIndexPath (0,1) => YES", " => NO"},
        {"canMoveRowAtIndexPath", [](V& v, T t, C) { return text(v.canMoveRowAtIndexPath(t, kPath)); },
         "navigationCanMoveRowAtIndexPath (0,1) => YES",
         "overviewCanMoveRowAtIndexPath (0,1) => YES", " => NO"},
        {"targetIndexPathForMoveFromRowAtIndexPath",
         [](V& v, T t, C) {
             // The path (0,2) is the proposed target. The two sides answer with the distinct paths
             // (9,9) and (8,8), so a mix-up would show, and the foreign table gets the proposal
             // back unchanged.
             return text(v.targetIndexPathForMoveFromRowAtIndexPath(t, kPath, BVIndexPath(0, 2)));
         },
         "navigationTargetIndexPathForMove (0,1) (0,2) => (9,9)",
         "overviewTargetIndexPathForMove (0,1) (0,2) => (8,8)", " => (0,2)"},
        {"beginMovingRowsInTableView",
         [](V& v, T t, C) { v.beginMovingRowsInTableView(t); return QString(); },
         "navigationBeginMovingRows => ", "overviewBeginMovingRows => ", " => "},
        {"moveRowAtIndexPath",
         [](V& v, T t, C) { v.moveRowAtIndexPath(t, kPath, BVIndexPath(0, 2)); return QString(); },
         "navigationMoveRowAtIndexPath (0,1) (0,2) => ",
         "overviewMoveRowAtIndexPath (0,1) (0,2) => ", " => "},
        {"commitMovingRowsInTableView",
         [](V& v, T t, C) { v.commitMovingRowsInTableView(t); return QString(); },
         "navigationCommitMovingRows => ", "overviewCommitMovingRows => ", " => "},
        {"placeholderIndexPathForAppendingToSection",
         [](V& v, T t, C) { return text(v.placeholderIndexPathForAppendingToSection(t, 0)); },
         " => none", "placeholderIndexPathForAppendingToOverviewSection 0 => (0,7)", " => none"},
        {"canInlineInsertRowAtIndexPath",
         [](V& v, T t, C) { return text(v.canInlineInsertRowAtIndexPath(t, kPath)); }, " => NO",
         "overviewCanInlineInsertRowAtIndexPath (0,1) => YES", " => NO"},
        {"canInlineEditRowAtIndexPath",
         [](V& v, T t, C) { return text(v.canInlineEditRowAtIndexPath(t, kPath)); }, " => NO",
         "overviewCanInlineEditRowAtIndexPath (0,1) => YES", " => NO"},
        {"commitEditingStyle delete",
         [](V& v, T t, C) { v.commitEditingStyle(t, 1, kPath); return QString(); },
         "navigationCommitEditingStyle 1 (0,1) => ", "overviewCommitEditingStyle 1 (0,1) => ",
         " => "},
        {"commitEditingStyle insert",
         [](V& v, T t, C) { v.commitEditingStyle(t, 2, kPath); return QString(); }, " => ",
         "overviewCommitEditingStyle 2 (0,1) => ", " => "},
        {"commitEditingStyle edit",
         [](V& v, T t, C) { v.commitEditingStyle(t, 3, kPath); return QString(); }, " => ",
         "overviewCommitEditingStyle 3 (0,1) => ", " => "},
        {"commitEditingStyle unknown",
         [](V& v, T t, C) { v.commitEditingStyle(t, 7, kPath); return QString(); }, " => ",
         "overviewCommitEditingStyle 0 (0,1) => ", " => "},
        {"tableViewAllowsStartDrag", [](V& v, T t, C) { return text(v.tableViewAllowsStartDrag(t)); },
         "navigationAllowsStartDrag => YES", "overviewAllowsStartDrag => YES", " => NO"},
        {"dragableTextForRowAtIndexPath",
         [](V& v, T t, C) { return text(v.dragableTextForRowAtIndexPath(t, kPath)); }, " => null",
         "dragableTextForOverviewRowAtIndexPath (0,1) => \"drag\"", " => null"},
        {"willDropSourceIndexPaths",
         [](V& v, T t, C) {
             // The asking table is also passed as the source of the drag, which the recorded call
             // shows as "from-this". Drops are answered on the navigation side only: the overview
             // table gets NO without any call, here and for texts and URLs.
             return text(v.willDropSourceIndexPaths(t, {BVIndexPath(0, 4)}, t, kPath));
         },
         "navigationWillDropSourceIndexPaths (0,4) from-this (0,1) => YES", " => NO", " => NO"},
        {"didDropSourceIndexPaths",
         [](V& v, T t, C) {
             // The arguments match the entry above, so only the name of the recorded operation
             // tells the finished drop from the question whether it is allowed.
             return text(v.didDropSourceIndexPaths(t, {BVIndexPath(0, 4)}, t, kPath));
         },
         "navigationDidDropSourceIndexPaths (0,4) from-this (0,1) => YES", " => NO", " => NO"},
        {"willDropTexts",
         [](V& v, T t, C) { return text(v.willDropTexts(t, {"milk", "eggs"}, kPath)); },
         "navigationWillDropTexts milk,eggs (0,1) => YES", " => NO", " => NO"},
        {"didDropTexts", [](V& v, T t, C) { return text(v.didDropTexts(t, {"milk"}, kPath)); },
         "navigationDidDropTexts milk (0,1) => YES", " => NO", " => NO"},
        {"willDropURL", [](V& v, T t, C) { return text(v.willDropURL(t, kUrl, "A", kPath)); },
         "navigationWillDropURL https://example.org/a A (0,1) => YES", " => NO", " => NO"},
        {"didDropURL", [](V& v, T t, C) { return text(v.didDropURL(t, kUrl, "A", kPath)); },
         "navigationDidDropURL https://example.org/a A (0,1) => YES", " => NO", " => NO"},
        {"contextMenuForRowAtIndexPath",
         [](V& v, T t, C) { return text(v.contextMenuForRowAtIndexPath(t, kPath)); },
         "navigationContextMenuForRowAtIndexPath (0,1) => navigation",
         "overviewContextMenuForRowAtIndexPath (0,1) => overview", " => null"},
        {"contextMenuForAccessoryViewOfRowAtIndexPath",
         [](V& v, T t, C) { return text(v.contextMenuForAccessoryViewOfRowAtIndexPath(t, kPath)); },
         " => null", "overviewContextMenuForAccessoryView (0,1) => accessory", " => null"},
    };
    return list;
}

} // namespace

TEST(OverviewCallbacks, EachTableGetsItsControllerOrTheNeutralAnswer)
{
    LogCapture log;
    OverviewScreen screen;
    for (const Callback& callback : callbacks()) {
        // The expected strings are held by reference into the static list, so nothing is copied
        // for each table.
        const struct {
            const char* table;
            BVMacTableView* view;
            const QString& expected;
        } askers[] = {{"navigation", screen.navigationTable(), callback.navigation},
                      {"overview", screen.overviewTable(), callback.overview},
                      {"foreign", &screen.foreignTable, callback.foreign}};
        for (const auto& asker : askers) {
            // Each run gets a fresh cell, so nothing done to it by one table's callback carries
            // over to the next.
            RecordingRowCell reusable(kPath);
            // One screen serves all the runs, and without this the calls of earlier entries would
            // be joined into the next result.
            screen.calls.clear();
            // The callback runs in a statement of its own, before the calls are joined. Inside one
            // expression the order of the two would not be fixed, and the list could be read while
            // still empty.
            const QString answer = callback.run(*screen.view, asker.view, &reusable);
            // With the recorded call "numberOfRowsInOverviewSection 0" and the answer 3, the left
            // side becomes "numberOfRowsInOverviewSection 0 => 3". With no call it starts with the
            // space before the arrow, as the expected strings do.
            EXPECT_EQ(screen.calls.join("; ") + " => " + answer, asker.expected)
                << callback.name << " asked by the " << asker.table << " table";
        }
    }
}

TEST(OverviewCallbacks, InsertCellIsLoggedAndWithoutOneNoPlaceholderRowIsMade)
{
    LogCapture log;
    OverviewScreen screen;
    // A path other than kPath is used, so the numbers 1 and 4 in the log lines can only come from
    // this request.
    BVMacTableViewCell* cell =
        screen.view->placeholderCellForRowAtIndexPath(screen.overviewTable(), BVIndexPath(1, 4));
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(log.contains("[MTO] [delegate placeholder overviewCellFor'IndexPath':[1, 4]"));
    EXPECT_TRUE(log.contains("==> results cell indexpath:[1, 4]"));
    // The cell was made for this call and belongs to the test, as in cellAnswer.
    delete cell;

    // From here on the delegate hands out no insert cell. The request itself is still recorded,
    // but the view must stop there and return null.
    screen.delegate.insertCells = false;
    screen.calls.clear();
    EXPECT_EQ(
        screen.view->placeholderCellForRowAtIndexPath(screen.overviewTable(), BVIndexPath(0, 0)),
        nullptr);
    // The whole list is compared, so inserting a placeholder row or configuring a cell after the
    // null answer would fail the test.
    EXPECT_EQ(screen.calls, QStringList{"overviewInsertCellForIndexPath (0,0)"});
}

TEST(OverviewCallbacks, WithoutControllerOrDelegateEveryTableGetsTheNeutralAnswer)
{
    OverviewScreen screen;
    screen.view->setDelegate(nullptr);
    // The view is not told about this through setController. If it kept the controller alive, the
    // operations would still turn up in the recorded calls at the end.
    screen.controller.reset();
    // Both of the screen's own tables must now get the answers that the foreign table gets in the
    // list above.
    for (BVMacTableView* table : {screen.navigationTable(), screen.overviewTable()}) {
        RecordingRowCell reusable(kPath);
        EXPECT_EQ(screen.view->numberOfSectionsInTableView(table), 0);
        // A reusable cell comes back as it is, without being configured, and without one the
        // answer is null; no new cell is made.
        EXPECT_EQ(screen.view->cellForRowAtIndexPath(table, kPath, &reusable), &reusable);
        EXPECT_EQ(screen.view->cellForRowAtIndexPath(table, kPath, nullptr), nullptr);
        EXPECT_EQ(screen.view->placeholderCellForRowAtIndexPath(table, kPath), nullptr);
        EXPECT_EQ(screen.view->backgroundColorForTableView(table), nullptr);
        // With nobody to ask, the proposed target (0,3) is returned, so the row goes where it was
        // dragged.
        EXPECT_EQ(screen.view->targetIndexPathForMoveFromRowAtIndexPath(table, kPath,
                                                                        BVIndexPath(0, 3)),
                  BVIndexPath(0, 3));
        // There is no answer to compare here. The call has to return normally, and the check after
        // the loop shows that it reached no one.
        screen.view->commitEditingStyle(table, 1, kPath);
    }
    // The calls are never cleared in this test, so the list also has to stay empty while the
    // screen is built and taken apart. If it is not, the message prints one call per line.
    EXPECT_TRUE(screen.calls.isEmpty()) << qPrintable(screen.calls.join('\n'));
}
