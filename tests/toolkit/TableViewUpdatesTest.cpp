// Row and section updates of the table view as the model changes, deletion reports and keyboard
// row moves, against the recording data source; the selection follows its rows, so the row shown
// selected is the row Delete reports.
#include "QtPrinting.h"
#include "EventLoop.h"
#include "platform/FieldEditor.h"
#include "TableFixture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The sort makes the result independent of the order in which values() hands the paths out, so
// tests can compare it with a list written in ascending order.
QStringList selection(BVMacTableView& table)
{
    QList<BVIndexPath> paths = table.allIndexPathsForSelectedRows().values();
    std::sort(paths.begin(), paths.end());
    QStringList out;
    for (const BVIndexPath& path : paths)
        out.append(RecordingSource::at(path));
    return out;
}

// Reads the selection from the cells themselves, where selection() asks the table. Tests compare
// both with one list, so a cell that keeps a stale highlight shows up. The result keeps the order
// of visibleCells() unsorted and misses rows without a visible cell, so the tests use tables of
// few rows.
QStringList highlighted(BVMacTableView& table)
{
    QStringList out;
    for (BVMacTableViewCell* cell : table.visibleCells())
        if (cell->isSelected())
            out.append(RecordingSource::at(cell->indexPath()));
    return out;
}

// Gives a null string both when the row has no cell and when its cell is not a LabelCell, as
// dynamic_cast passes a null pointer through. The text is compared with the path the row had when
// it was loaded, so it tells a moved cell from a newly built one.
QString labelAt(BVMacTableView& table, const BVIndexPath& path)
{
    auto* cell = dynamic_cast<LabelCell*>(table.cellForRowAtIndexPath(path));
    return cell ? cell->label->stringValue() : QString();
}

// Assigned to the source's optional mask to switch on deletion reports and row moves together. The
// tests clear or narrow the mask to check what happens when an operation is not offered.
constexpr uint32_t kAll = BVMacTableViewDataSource::CommitEditingStyle
                          | BVMacTableViewDataSource::MoveRow
                          | BVMacTableViewDataSource::BeginMovingRows
                          | BVMacTableViewDataSource::CommitMovingRows;

} // namespace

TEST(TableViewUpdates, InsertedRowsTakeTheirPlacesAndTheRowsAfterThemMove)
{
    // Eight rows become ten. The paths name places in the finished table and are given out of
    // order, 5 before 3. Placing 3 first pushes the old 3 to 4 and the old 4 to 5; placing 5 then
    // pushes the old 4 on to 6.
    TableFixture fixture({8});
    fixture.load();
    BVMacTableView& table = *fixture.table;
    // The source must report the new count before the table is told of the insertion, so that both
    // agree on ten rows.
    fixture.source.rows = {10};
    table.insertRowsAtIndexPaths({BVIndexPath(0, 5), BVIndexPath(0, 3)});
    EXPECT_EQ(table.numberOfRowsInSection(0), 10);
    EXPECT_EQ(labelAt(table, BVIndexPath(0, 3)), QStringLiteral("Row (0,3)")); // new
    EXPECT_EQ(labelAt(table, BVIndexPath(0, 4)), QStringLiteral("Row (0,3)")); // the old 3
    EXPECT_EQ(labelAt(table, BVIndexPath(0, 5)), QStringLiteral("Row (0,5)")); // new
    EXPECT_EQ(labelAt(table, BVIndexPath(0, 6)), QStringLiteral("Row (0,4)"));
    // Each cell must have been moved to the rectangle the table computes for its new path, not
    // merely given the new path.
    for (BVMacTableViewCell* cell : table.visibleCells())
        EXPECT_EQ(cell->frame(), table.rectForRowAtIndexPath(cell->indexPath()));
    // Ten rows of 45 make 450, which is more than the minimum of 440, so here the rows decide the
    // height.
    EXPECT_EQ(table.frame().height(), std::max(10.0 * 45, 440.0));
}

TEST(TableViewUpdates, TheHighlightedRowIsTheRowDeleteReports)
{
    // Every case starts with (0,2) and (0,4) selected in a section of eight rows, and `selected`
    // holds what must remain after the change. Moving row 0 to 6 takes a row from above both,
    // giving 1 and 3. Moving row 4 to 0 puts that selected row first and pushes the other from 2
    // to 3.
    struct Case {
        const char* name;
        std::function<void(TableFixture&)> change;
        QStringList selected;
    } cases[] = {
        {"insert above",
         [](TableFixture& f) { f.table->insertRowsAtIndexPaths({BVIndexPath(0, 1)}); },
         {"(0,3)", "(0,5)"}},
        {"insert at",
         [](TableFixture& f) { f.table->insertRowsAtIndexPaths({BVIndexPath(0, 2)}); },
         {"(0,3)", "(0,5)"}},
        {"insert below",
         [](TableFixture& f) { f.table->insertRowsAtIndexPaths({BVIndexPath(0, 5)}); },
         {"(0,2)", "(0,4)"}},
        {"delete above",
         [](TableFixture& f) { f.table->deleteRowsAtIndexPaths({BVIndexPath(0, 0)}); },
         {"(0,1)", "(0,3)"}},
        {"delete one selected",
         [](TableFixture& f) { f.table->deleteRowsAtIndexPaths({BVIndexPath(0, 2)}); },
         {"(0,3)"}},
        {"move from above to below",
         [](TableFixture& f) { f.table->moveRowAtIndexPath(BVIndexPath(0, 0), BVIndexPath(0, 6)); },
         {"(0,1)", "(0,3)"}},
        {"move a selected row",
         [](TableFixture& f) { f.table->moveRowAtIndexPath(BVIndexPath(0, 4), BVIndexPath(0, 0)); },
         {"(0,0)", "(0,3)"}},
        {"reload the section, shorter",
         [](TableFixture& f) {
             // With three rows left, (0,4) no longer exists and drops out, while (0,2) stays
             // selected by its position although its cell is built anew.
             f.source.rows = {3};
             f.table->reloadSections({0});
         },
         {"(0,2)"}},
        {"insert a section before",
         [](TableFixture& f) {
             // The new section takes index 0 with two rows, so the selected rows keep their row
             // numbers and change only their section, from 0 to 1.
             f.source.rows = {2, 8};
             f.table->insertSections({0});
         },
         {"(1,2)", "(1,4)"}},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case keeps one case's changes to rows and selection out of the
        // next.
        TableFixture fixture({8});
        fixture.source.optional = kAll;
        fixture.table->setAllowsMultipleSelections(true);
        fixture.load();
        fixture.click(BVIndexPath(0, 2));
        // The Control click adds the second row to the selection instead of replacing the first.
        fixture.click(BVIndexPath(0, 4), Qt::ControlModifier);
        c.change(fixture);
        EXPECT_EQ(selection(*fixture.table), c.selected) << c.name;
        EXPECT_EQ(highlighted(*fixture.table), c.selected) << c.name;
        // Loading and the change itself may have logged entries; clearing here lets the exact
        // comparison below cover the deletion alone.
        fixture.source.log.clear();
        fixture.table->performDeleteSelectedRows();
        // Deletions are reported from the last row up, so the expected list is built backwards:
        // {"(0,3)", "(0,5)"} gives "commit 1 (0,5)" and then "commit 1 (0,3)". The 1 is the
        // editing style logged for a deletion.
        QStringList reported;
        for (auto it = c.selected.crbegin(); it != c.selected.crend(); ++it)
            reported.append(QStringLiteral("commit 1 ") + *it);
        EXPECT_EQ(fixture.source.log, reported) << c.name;
    }
}

// Selecting everything must mark the rows present at that moment, not act as a standing state that
// later rows fall under.
TEST(TableViewUpdates, AfterSelectAllTheRowsThatStayStaySelectedAndNewRowsDoNotJoin)
{
    TableFixture fixture({6});
    fixture.source.optional = kAll;
    fixture.table->setAllowsMultipleSelections(true);
    fixture.load();
    BVMacTableView& table = *fixture.table;
    table.selectAllCells();
    // Six selected rows become five at 0 to 4. The move within them changes no selected position,
    // and the insertion at 2 shifts the last three to 3, 4 and 5, leaving the new row 2 as the one
    // gap.
    table.deleteRowsAtIndexPaths({BVIndexPath(0, 1)});
    table.moveRowAtIndexPath(BVIndexPath(0, 0), BVIndexPath(0, 4));
    table.insertRowsAtIndexPaths({BVIndexPath(0, 2)});
    const QStringList expected {"(0,0)", "(0,1)", "(0,3)", "(0,4)", "(0,5)"};
    EXPECT_EQ(selection(table), expected);
    EXPECT_EQ(highlighted(table), expected);
    table.clearSelection();
    EXPECT_TRUE(selection(table).isEmpty());
    EXPECT_TRUE(highlighted(table).isEmpty());
}

// Going from last to first keeps the pending paths valid for an owner that removes each row as it
// is reported. Were (0,1) removed first, the row at (0,3) would already be at (0,2) when its turn
// came.
TEST(TableViewUpdates, DeletesAreReportedFromTheLastRowToTheFirst)
{
    TableFixture fixture({5, 2});
    fixture.source.optional = BVMacTableViewDataSource::CommitEditingStyle;
    fixture.load();
    // The paths are passed in mixed order and across two sections, so the expected order must come
    // from the table's own sorting, with section 1 reported before section 0.
    fixture.table->performDeleteRowsAtIndexPaths(
        {BVIndexPath(0, 3), BVIndexPath(1, 0), BVIndexPath(0, 1)});
    EXPECT_EQ(fixture.source.log.filter("commit"),
              (QStringList{"commit 1 (1,0)", "commit 1 (0,3)", "commit 1 (0,1)"}));
    // Without the commit operation nothing is reported.
    fixture.source.optional = 0;
    fixture.source.log.clear();
    fixture.table->performDeleteRowsAtIndexPaths({BVIndexPath(0, 3)});
    EXPECT_TRUE(fixture.source.log.isEmpty());
}

// In the first case the search for a successor passes the empty section 1 and lands on (2,0). In
// the last case the old row 4 succeeds the deleted row 3, and since row 0 goes as well it ends up
// at (0,2).
TEST(TableViewUpdates, DeletingTheFocusRowSelectsTheRowThatTakesItsPlace)
{
    struct Case {
        std::vector<int64_t> rows;
        BVIndexPath selected;
        QList<BVIndexPath> deleted;
        QStringList after;
    } cases[] = {
        {{3, 0, 2}, {0, 2}, {{0, 2}}, {"(2,0)"}},    // the last row of a section
        {{3, 2}, {1, 1}, {{1, 1}}, {}},              // the last row of the table
        {{5}, {0, 2}, {{0, 2}}, {"(0,2)"}},          // the row below takes its place
        {{5}, {0, 3}, {{0, 0}, {0, 3}}, {"(0,2)"}},  // and a row above went too
    };
    for (const Case& c : cases) {
        TableFixture fixture(c.rows);
        fixture.load();
        // Selecting through the table makes this row the focus row, which is what the deletion
        // then removes.
        fixture.table->performSelectRowAtIndexPath(c.selected);
        fixture.table->deleteRowsAtIndexPaths(c.deleted);
        EXPECT_EQ(selection(*fixture.table), c.after);
        EXPECT_EQ(highlighted(*fixture.table), c.after);
        // With nothing left to select there is no cell to hold the keyboard, so the responder is
        // checked only when a successor exists.
        if (!c.after.isEmpty()) {
            auto* focus = qobject_cast<BVMacTableViewCell*>(fixture.window.firstResponder());
            // The cast gives null when the first responder is not a cell, so this check has to
            // stop the test before the pointer is used below.
            ASSERT_NE(focus, nullptr);
            EXPECT_EQ(RecordingSource::at(focus->indexPath()), c.after.first());
        }
    }
}

// The focus row leaving while the keyboard is in another view (a task completed, then Tab to the
// sidebar): the row below is selected, but the keyboard stays where the person put it.
TEST(TableViewUpdates, DeletingTheFocusRowLeavesTheKeyboardInAnotherView)
{
    TableFixture fixture({5});
    fixture.load();
    fixture.table->performSelectRowAtIndexPath(BVIndexPath(0, 2));
    // A second table serves here simply as another view that accepts the keyboard.
    auto* elsewhere = new BVMacTableView(QRectF(0, 0, 50, 50));
    fixture.window.contentView()->addSubview(elsewhere);
    ASSERT_TRUE(fixture.window.makeFirstResponder(elsewhere));
    fixture.table->deleteRowsAtIndexPaths({BVIndexPath(0, 2)});
    EXPECT_EQ(selection(*fixture.table), QStringList{"(0,2)"}); // the row that took its place
    EXPECT_EQ(fixture.window.firstResponder(), elsewhere);
}

TEST(TableViewUpdates, SectionsComeAndGoWithTheirHeaders)
{
    TableFixture fixture({2, 3});
    fixture.source.titles = {QStringLiteral("A"), QStringLiteral("B")};
    fixture.load();
    BVMacTableView& table = *fixture.table;
    // Two new adjacent sections load at their final places.
    fixture.source.titles = {QStringLiteral("A"), QStringLiteral("N1"), QStringLiteral("N2"),
                             QStringLiteral("B")};
    // Titles and row counts describe the finished table and are both set before the call, because
    // the new sections' headers and rows are loaded from them.
    fixture.source.rows = {2, 1, 1, 3};
    table.insertSections({1, 2});
    ASSERT_EQ(table.numberOfSections(), 4);
    EXPECT_EQ(table.headerViewForSection(1)->labelView()->stringValue(), QStringLiteral("N1"));
    EXPECT_EQ(table.headerViewForSection(2)->labelView()->stringValue(), QStringLiteral("N2"));
    // The old section 1 is now section 3. Its cell still shows the text from its first load, which
    // proves it was moved and not rebuilt, while its index path has to follow to (3,0).
    EXPECT_EQ(labelAt(table, BVIndexPath(3, 0)), QStringLiteral("Row (1,0)"));
    EXPECT_EQ(table.cellForRowAtIndexPath(BVIndexPath(3, 0))->indexPath(), BVIndexPath(3, 0));

    BVMacSectionHeaderView* header = table.headerViewForSection(1);
    // Both lists lose the entry of "N1" before the table is told, which keeps titles and row
    // counts in step. "N2" then moves up to section 1.
    fixture.source.titles.removeAt(1);
    fixture.source.rows.erase(fixture.source.rows.begin() + 1);
    table.deleteSections({1});
    // The header was fetched before the deletion so that its removal from the table can be checked
    // afterwards.
    EXPECT_NE(header->superview(), &table);
    EXPECT_EQ(table.numberOfSections(), 3);
    // The first row of the moved section must start exactly where its header ends, with no space
    // left over from the deleted section.
    EXPECT_EQ(table.rectForRowAtIndexPath(BVIndexPath(1, 0)).top(),
              table.headerViewForSection(1)->frame().bottom());

    // A reloaded section asks for all of its rows anew; its old cells are not handed back.
    QList<BVMacTableViewCell*> old;
    // Section 2 is now "B" with its three original rows. Their cells are kept to be compared by
    // address with those on show after the reload.
    for (int64_t r = 0; r < 3; ++r)
        old.append(table.cellForRowAtIndexPath(BVIndexPath(2, r)));
    fixture.source.rows[2] = 10;
    fixture.source.log.clear();
    table.reloadSections({2});
    // The section grows from three rows to ten, and the source must be asked once for each of the
    // ten, not just for the seven added.
    EXPECT_EQ(fixture.source.log.filter("cell (2,").size(), 10);
    EXPECT_TRUE(fixture.source.log.filter(" own").isEmpty());
    for (BVMacTableViewCell* cell : table.visibleCells())
        EXPECT_FALSE(old.contains(cell));
}

TEST(TableViewUpdates, MovingARowOntoItsOwnPlaceOnlyLogs)
{
    TableFixture fixture({4});
    fixture.load();
    BVMacTableViewCell* cell = fixture.table->cellForRowAtIndexPath(BVIndexPath(0, 2));
    // Capturing has to begin before the first move, or its log line would be missed.
    LogCapture lines;
    fixture.table->moveRowAtIndexPath(BVIndexPath(0, 2), BVIndexPath(0, 2));
    // Counted before the second move, so the single line belongs to the move that changes nothing.
    EXPECT_EQ(lines.lines().filter("moveRowAtIndexPath").size(), 1);
    EXPECT_EQ(fixture.table->cellForRowAtIndexPath(BVIndexPath(0, 2)), cell);
    // A real move must carry the same cell object to the new place and update its path, not build
    // another cell for the row.
    fixture.table->moveRowAtIndexPath(BVIndexPath(0, 2), BVIndexPath(0, 0));
    EXPECT_EQ(fixture.table->cellForRowAtIndexPath(BVIndexPath(0, 0)), cell);
    EXPECT_EQ(cell->indexPath(), BVIndexPath(0, 0));
    EXPECT_TRUE(lines.contains(QStringLiteral("   move source cell indexpath <BVIndexPath 0-2> 0-2")));
}

// Moving down starts with the lowest selected row and moving up with the highest, so selected rows
// do not push each other out of place. For rows 1 and 2 going down, 2 goes to 3 first and then 1
// to 2; starting with row 1 would already have pushed row 2 up to 1. A move past a section's end
// skips an empty section. If the leading row cannot move, none does, and the log ends without a
// commit.
TEST(TableViewUpdates, KeyboardMovesCarryTheSelectedRows)
{
    struct Case {
        const char* name;
        std::vector<int64_t> rows;
        QList<BVIndexPath> selected;
        bool down;
        QStringList log;
        QStringList after;
    } cases[] = {
        {"two down", {5}, {{0, 1}, {0, 2}}, true,
         {"begin moving", "move (0,2) to (0,3)", "move (0,1) to (0,2)", "commit moving"},
         {"(0,2)", "(0,3)"}},
        {"two up", {5}, {{0, 1}, {0, 2}}, false,
         {"begin moving", "move (0,1) to (0,0)", "move (0,2) to (0,1)", "commit moving"},
         {"(0,0)", "(0,1)"}},
        {"down into the next section", {2, 0, 2}, {{0, 1}}, true,
         {"begin moving", "move (0,1) to (2,0)", "commit moving"}, {"(2,0)"}},
        {"down from the last row of the table", {2, 2}, {{0, 0}, {1, 1}}, true,
         {"begin moving"}, {"(0,0)", "(1,1)"}},
        {"up from the first row", {3}, {{0, 0}}, false, {"begin moving"}, {"(0,0)"}},
    };
    for (const Case& c : cases) {
        TableFixture fixture(c.rows);
        fixture.source.optional = kAll;
        fixture.table->setAllowsMultipleSelections(true);
        fixture.load();
        fixture.table->performSelectRowAtIndexPath(c.selected.first());
        // The loop adds the first row a second time, which must leave it selected and not toggle
        // it off.
        for (const BVIndexPath& path : c.selected)
            fixture.table->didSelectRowAtIndexPath(path, BVMacTableViewCell::SelectAdd);
        fixture.source.log.clear();
        fixture.key(c.down ? Qt::Key_Down : Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier);
        // The expression keeps the begin, move and commit entries and drops the rest, such as
        // requests for cells.
        EXPECT_EQ(fixture.source.log.filter(QRegularExpression("moving|move ")), c.log)
            << c.name;
        EXPECT_EQ(selection(*fixture.table), c.after) << c.name;
        EXPECT_EQ(highlighted(*fixture.table), c.after) << c.name;
    }
    // Without the move operations nothing starts.
    TableFixture fixture({3});
    fixture.load();
    fixture.table->performSelectRowAtIndexPath(BVIndexPath(0, 1));
    fixture.source.log.clear();
    fixture.key(Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(fixture.source.log.filter("moving").isEmpty());
}

namespace {

// Opening a new row needs the placeholder operation, and the commit operation is what lets
// deletions, insertions and edits show up in the log. The move operations are left out.
constexpr uint32_t kInline = BVMacTableViewDataSource::CommitEditingStyle
                             | BVMacTableViewDataSource::PlaceholderCellForRow
                             | BVMacTableViewDataSource::CanInlineInsertRow
                             | BVMacTableViewDataSource::CanInlineEditRow;

// Starts editing the row's label as a double click does.
void editRow(TableFixture& fixture, const BVIndexPath& path)
{
    // The row must already have a built cell of type LabelCell, since neither the pointer nor the
    // cast is checked. The ASSERT at the end leaves only this helper, so the calling test carries
    // on even when it fails.
    BVMacTableViewCell* cell = fixture.table->builtCellForRowAtIndexPath(path);
    auto* label = static_cast<LabelCell*>(cell)->label;
    cell->activateField(label);
    ASSERT_TRUE(fixture.window.makeFirstResponder(label));
}

// The key goes to the window's field editor, which does the typing on behalf of the label being
// edited, so a label must have the keyboard first. A letter has to be passed as text as well as a
// key code, because the key alone inserts nothing. sendEvent delivers at once, so the result can
// be checked right after the call.
void typeInEditor(TableFixture& fixture, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(fixture.window.fieldEditor(false), &press);
}

} // namespace

TEST(TableViewEditing, ReturnAtASectionsEndOpensANewRowBelowThatGoesUntouched)
{
    TableFixture fixture({3, 2});
    fixture.source.optional = kInline;
    fixture.load();
    BVMacTableView& table = *fixture.table;
    // Row (0,2) is the last of section 0. The new row must open at (0,3), still in that section,
    // and not at the start of section 1.
    editRow(fixture, BVIndexPath(0, 2));
    fixture.source.log.clear();
    typeInEditor(fixture, Qt::Key_Return, QStringLiteral("\r"));
    BVMacTableViewCell* placeholder = table.placeholderCell();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->indexPath(), BVIndexPath(0, 3));
    EXPECT_EQ(table.cellForRowAtIndexPath(BVIndexPath(0, 3)), placeholder);
    // The keyboard moves on to the new row's label, so typing can continue there without a click.
    EXPECT_EQ(fixture.window.firstResponder(), static_cast<LabelCell*>(placeholder)->label);
    EXPECT_EQ(fixture.source.log.filter("placeholder"), QStringList{"placeholder (0,3)"});

    // Leaving it untouched deletes the row on the next turn of the event loop.
    fixture.source.log.clear();
    typeInEditor(fixture, Qt::Key_Escape);
    // The deletion is not reported inside the key event itself; it waits for the event loop.
    EXPECT_TRUE(fixture.source.log.filter("commit").isEmpty());
    // The guarded pointer is taken while the cell still exists, and it turns null once the cell is
    // destroyed.
    QPointer<BVMacTableViewCell> gone(placeholder);
    ASSERT_TRUE(runEventLoopUntil([&fixture] { return !fixture.source.log.isEmpty(); }));
    EXPECT_EQ(fixture.source.log.filter("commit"), QStringList{"commit 1 (0,3)"});
    EXPECT_EQ(table.numberOfRowsInSection(0), 3);
    EXPECT_EQ(table.placeholderCell(), nullptr);
    // The cell may outlive the removal of its row, so its destruction is waited for separately.
    ASSERT_TRUE(runEventLoopUntil([&gone] { return gone.isNull(); }));
}

TEST(TableViewEditing, EscapeThrowsTheEditAwayInARowAndInTheNewRow)
{
    struct Case {
        const char* name;
        bool newRow;
    };
    for (const Case c : {Case {"rename", false}, Case {"new row", true}}) {
        SCOPED_TRACE(c.name);
        TableFixture fixture({3});
        fixture.source.optional = kInline;
        fixture.load();
        BVMacTableView& table = *fixture.table;
        BVMacTextField* label = nullptr;
        QString before;
        if (c.newRow) {
            // With no path given, the new row goes after the last one, here to (0,3).
            table.startInlineEditingRowAtIndexPath(std::nullopt);
            ASSERT_NE(table.placeholderCell(), nullptr);
            label = static_cast<LabelCell*>(table.placeholderCell())->label;
        } else {
            editRow(fixture, BVIndexPath(0, 1));
            label = static_cast<LabelCell*>(table.builtCellForRowAtIndexPath(BVIndexPath(0, 1)))
                        ->label;
        }
        // Taken before any typing, as this is the text Escape has to bring back.
        before = label->stringValue();
        fixture.source.log.clear();
        // With the whole text selected, the typed letter replaces it, so the label must read
        // exactly "X".
        fixture.window.fieldEditor(false)->selectAll();
        typeInEditor(fixture, Qt::Key_X, QStringLiteral("X"));
        // Shows that the typing did reach the label. Without this, the comparison after Escape
        // would also pass if no key had arrived.
        ASSERT_EQ(label->stringValue(), QStringLiteral("X"));
        typeInEditor(fixture, Qt::Key_Escape);
        // Commits can be put off to the event loop, so it has to run before their absence proves
        // anything.
        QApplication::processEvents();
        // Nothing typed is kept: no edit or insertion reaches the owner of the rows, and a new
        // row goes as if it had never been typed into.
        EXPECT_EQ(label->stringValue(), before);
        // Style 3 stands for an edit and style 2 for an insertion; neither may be reported after
        // Escape.
        EXPECT_FALSE(fixture.source.log.contains(QStringLiteral("commit 3 (0,1)")));
        EXPECT_TRUE(fixture.source.log.filter("commit 2").isEmpty());
        if (c.newRow) {
            ASSERT_TRUE(runEventLoopUntil(
                [&fixture] { return !fixture.source.log.filter("commit 1").isEmpty(); }));
            EXPECT_EQ(fixture.source.log.filter("commit"), QStringList {"commit 1 (0,3)"});
        } else {
            EXPECT_TRUE(fixture.source.log.filter("commit").isEmpty());
        }
    }
}

TEST(TableViewEditing, TypingIntoTheNewRowCommitsAnInsertion)
{
    TableFixture fixture({3});
    fixture.source.optional = kInline;
    fixture.load();
    fixture.table->startInlineEditingRowAtIndexPath(std::nullopt);
    BVMacTableViewCell* placeholder = fixture.table->placeholderCell();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->indexPath(), BVIndexPath(0, 3));
    fixture.source.log.clear();
    typeInEditor(fixture, Qt::Key_B, QStringLiteral("B"));
    // Giving the keyboard to the table ends the edit. As the row was typed into, this commits it
    // where an untouched row would be deleted.
    ASSERT_TRUE(fixture.window.makeFirstResponder(fixture.table));
    QApplication::processEvents();
    EXPECT_EQ(fixture.source.log.filter("commit"), QStringList{"commit 2 (0,3)"});
    // The cell stays in the table as an ordinary row, so the section now counts four rows and the
    // table is free to open another new row.
    EXPECT_FALSE(placeholder->isPlaceholderCell());
    EXPECT_EQ(fixture.table->placeholderCell(), nullptr);
    EXPECT_EQ(fixture.table->numberOfRowsInSection(0), 4);
    // A second start while none exists opens another.
    fixture.table->startInlineEditingRowAtIndexPath(std::nullopt);
    EXPECT_NE(fixture.table->placeholderCell(), nullptr);
}

TEST(TableViewEditing, ReturnInAnUntouchedRefusedPlaceholderOpensNothing)
{
    TableFixture fixture({2});
    fixture.source.optional = kInline;
    // The refusal does not keep the first placeholder from opening. It is tested when Return asks
    // for the next one.
    fixture.source.canInsert = false;
    fixture.load();
    fixture.table->startInlineEditingRowAtIndexPath(std::nullopt);
    ASSERT_NE(fixture.table->placeholderCell(), nullptr);
    // Cleared after the first placeholder has opened, so a placeholder entry below could only come
    // from Return.
    fixture.source.log.clear();
    typeInEditor(fixture, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_TRUE(fixture.source.log.filter("placeholder").isEmpty());
    // With two rows the placeholder stands at (0,2), and the source is asked about that place
    // exactly once.
    EXPECT_EQ(fixture.source.log.filter("can insert?"), QStringList{"can insert? (0,2)"});
}

TEST(TableViewEditing, ACancellationDueAfterAReloadDeletesNothing)
{
    TableFixture fixture({2});
    fixture.source.optional = kInline;
    fixture.load();
    fixture.table->startInlineEditingRowAtIndexPath(std::nullopt);
    // Leaving the untouched new row queues its deletion but does not yet carry it out, which opens
    // the gap the reload falls into.
    ASSERT_TRUE(fixture.window.makeFirstResponder(fixture.table));
    // The model reloads before the cancellation's turn: the cell now shows another row.
    fixture.table->reloadData();
    fixture.source.log.clear();
    // The second pass gives work queued during the first a chance to run too, so a late deletion
    // would still be caught.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(fixture.source.log.filter("commit").isEmpty());
    EXPECT_EQ(fixture.table->numberOfRowsInSection(0), 2);
}

TEST(TableViewEditing, ADoubleClickOnTheBackgroundStartsARowInTheInsertionSection)
{
    // Both values must lead to the same place: setting section 0 as the default does not draw the
    // row there.
    for (int64_t fixed : {int64_t(-1), int64_t(0)}) {
        TableFixture fixture({1, 1, 1});
        fixture.source.optional = kInline;
        fixture.table->setDefaultInsertionSection(fixed);
        fixture.load();
        // Three rows of 45 end at 135, so a click at 300 hits the background. The time is advanced
        // by 1000 to stand apart from earlier clicks, and the second click follows 50 later so
        // that the two count as a double click.
        sendClick(fixture.table, QPointF(10, 300), fixture.timestamp += 1000);
        sendClick(fixture.table, QPointF(10, 300), fixture.timestamp + 50);
        ASSERT_NE(fixture.table->placeholderCell(), nullptr);
        // Without a place from the data source the row goes after the table's last row.
        EXPECT_EQ(fixture.table->placeholderCell()->indexPath(), BVIndexPath(2, 1));
    }
}

TEST(TableViewDrawing, SeparatorsUnderEveryRowAndFillersBelowTheLast)
{
    for (bool accessoryLine : {false, true}) {
        TableFixture fixture({3});
        // The three rows fill only 135 of the 300 points, which leaves room for filler lines and
        // for the accessory line.
        fixture.scrollView->setFrameSize(QSizeF(300, 300));
        fixture.table->setRowSeparatorColor(Qt::red);
        fixture.table->setAccessoryLineColor(Qt::blue);
        // An offset of -1 switches the accessory line off, while 280 puts it at that x position.
        fixture.table->setAccessoryLineOffset(accessoryLine ? 280 : -1);
        fixture.load();
        ASSERT_EQ(fixture.table->frame().height(), 300);
        const QImage image = fixture.table->grab().toImage();
        QList<int> ruled;
        // Column 150 lies well clear of the accessory line at 280. Image rows match points only at
        // a device pixel ratio of 1.
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(150, y) == QColor(Qt::red))
                ruled.append(y);
        // Each row is 44 high with its separator on the next line, so the lines repeat every 45.
        // The first three belong to rows, the other three are fillers, and the next would fall at
        // 314, outside the image.
        EXPECT_EQ(ruled, (QList<int>{44, 89, 134, 179, 224, 269}));
        // The accessory line runs from below the last row's separator to the bottom.
        EXPECT_EQ(image.pixelColor(280, 200) == QColor(Qt::blue), accessoryLine);
        // At 100 the rows are still on show, so no accessory line may appear there in either case.
        EXPECT_EQ(image.pixelColor(280, 100) == QColor(Qt::blue), false);
    }
}

TEST(TableViewDrawing, PagesEndBetweenRowsAndKeepAHeaderWithItsFirstRow)
{
    TableFixture fixture({5, 2});
    // The null title leaves the first section without a header, so its rows start right at the top
    // of the first page.
    fixture.source.titles = {QString(), QStringLiteral("Later")};
    fixture.load();
    BVMacTableView& table = *fixture.table;
    // Pagination keeps its position between calls: each one answers with the height left unused on
    // that page and moves on past the rows it placed. The calls below therefore depend on their
    // order, and equal arguments may give different answers.
    table.beginPagination();
    // Two rows of 44 and their gaps take 90 of 100 points; 10 stay empty.
    EXPECT_EQ(table.adjustRemainingPageHeight(100), 10);
    EXPECT_EQ(table.adjustRemainingPageHeight(100), 10);
    // Row 4 fits (45 of 60); the header of 25 with its first row of 44 does not.
    EXPECT_EQ(table.adjustRemainingPageHeight(60), 15);
    // The header put off from the last page now starts this one, and both rows of the section fit
    // under it, leaving 85 of 200.
    EXPECT_EQ(table.adjustRemainingPageHeight(200), 200 - 25 - 45 - 45);
    // Past the end every page keeps its height.
    EXPECT_EQ(table.adjustRemainingPageHeight(70), 70);
}
