// What a screen reader reads of a table view: a list of every row of the data source (not only
// the built cells), each named by the data source, with its selection and focus; and the events
// that tell it when these change.
#include "TableFixture.h"

#include "toolkit/BVMacTableViewAccessible.h"

#include <QAccessible>

namespace {

QAccessibleInterface* listOf(BVMacTableView* table)
{
    return QAccessible::queryAccessibleInterface(table);
}

// Records the accessibility events the tables send while it lives.
struct EventRecorder {
    EventRecorder()
    {
        events().clear();
        BVMacTableViewAccessible::setEventObserverForTesting([](QAccessibleEvent* event) {
            events().append({event->type(), event->child()});
        });
    }
    ~EventRecorder() { BVMacTableViewAccessible::setEventObserverForTesting({}); }
    static QList<QPair<QAccessible::Event, int>>& events()
    {
        static QList<QPair<QAccessible::Event, int>> list;
        return list;
    }
};

} // namespace

TEST(TableAccessible, EveryRowIsAListItemNamedByTheDataSource)
{
    TableFixture f({2, 3});
    f.source.titles = {QStringLiteral("Today"), QStringLiteral("Later")};
    f.load();
    QAccessibleInterface* list = listOf(f.table);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 5);
    struct Case {
        int index;
        const char* name;
    };
    for (const Case& c : {Case {0, "Row (0,0)"}, Case {1, "Row (0,1)"}, Case {2, "Row (1,0)"},
                          Case {4, "Row (1,2)"}}) {
        QAccessibleInterface* row = list->child(c.index);
        ASSERT_NE(row, nullptr) << c.index;
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->text(QAccessible::Name), QLatin1String(c.name));
        EXPECT_EQ(row->parent(), list);
        EXPECT_EQ(list->indexOfChild(row), c.index);
        // Asked twice, the same object: a screen reader keeps its place.
        EXPECT_EQ(list->child(c.index), row);
    }
    EXPECT_EQ(list->child(5), nullptr);
    EXPECT_EQ(list->child(-1), nullptr);
}

TEST(TableAccessible, AHundredThousandRowsAreReadWithoutBuildingTheirCells)
{
    TableFixture f({100000});
    f.load();
    const int64_t cellsBefore = f.table->numberOfCellViews();
    QAccessibleInterface* list = listOf(f.table);
    ASSERT_EQ(list->childCount(), 100000);
    auto* table = dynamic_cast<QAccessibleTableInterface*>(
        static_cast<QAccessibleTableInterface*>(list->tableInterface()));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 100000);
    QAccessibleInterface* last = list->child(99999);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text(QAccessible::Name), QStringLiteral("Row (0,99999)"));
    EXPECT_TRUE(last->state().offscreen);
    EXPECT_EQ(f.table->cellForRowAtIndexPath(BVIndexPath(0, 99999)), nullptr);
    EXPECT_EQ(f.table->numberOfCellViews(), cellsBefore);
    EXPECT_EQ(last->tableCellInterface()->rowIndex(), 99999);
}

TEST(TableAccessible, FilteredRowsAreNotRead)
{
    TableFixture f({3, 2});
    f.load();
    f.table->filterRowsWithIndexPaths(
        QSet<BVIndexPath> {BVIndexPath(0, 2), BVIndexPath(1, 0), BVIndexPath(7, 7)});
    QAccessibleInterface* list = listOf(f.table);
    ASSERT_EQ(list->childCount(), 2);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("Row (0,2)"));
    EXPECT_EQ(list->child(1)->text(QAccessible::Name), QStringLiteral("Row (1,0)"));
}

TEST(TableAccessible, SelectionAndFocusAreReadAndAnnounced)
{
    TableFixture f({4});
    f.window.show();
    f.load();
    EventRecorder recorder;
    QAccessibleInterface* list = listOf(f.table);
    f.click(BVIndexPath(0, 2));
    QAccessibleInterface* row = list->child(2);
    EXPECT_TRUE(row->state().selected);
    EXPECT_FALSE(list->child(1)->state().selected);
    EXPECT_EQ(list->tableInterface()->selectedRows(), QList<int> {2});
    EXPECT_TRUE(EventRecorder::events().contains(qMakePair(QAccessible::Selection, 2)))
        << EventRecorder::events().size();

    // The arrow key moves the selection: announced, and the new row has the focus.
    EventRecorder::events().clear();
    f.key(Qt::Key_Down);
    EXPECT_TRUE(list->child(3)->state().selected);
    EXPECT_FALSE(list->child(2)->state().selected);
    EXPECT_TRUE(EventRecorder::events().contains(qMakePair(QAccessible::Selection, 3)));
    // The window keeps Qt's focus and routes the keys: the row that is first responder reads
    // as focused, and the move of the keyboard is announced.
    EXPECT_TRUE(list->child(3)->state().focused);
    EXPECT_FALSE(list->child(2)->state().focused);
    EXPECT_TRUE(EventRecorder::events().contains(qMakePair(QAccessible::Focus, -1)));
    EXPECT_FALSE(list->state().focused);
}

TEST(TableAccessible, ARowsCheckBoxReadsItsStateAndTogglesAsSpaceDoes)
{
    TableFixture f({300});
    f.source.checkBoxes = true;
    f.source.checked = {BVIndexPath(0, 1), BVIndexPath(0, 250)};
    f.load();
    QAccessibleInterface* list = listOf(f.table);
    struct Case {
        int row;
        bool checked;
    };
    // Rows with a built cell and one far below, made on demand.
    for (const Case& c : {Case {0, false}, Case {1, true}, Case {250, true}, Case {251, false}}) {
        QAccessibleInterface* row = list->child(c.row);
        ASSERT_EQ(row->childCount(), 1) << c.row;
        QAccessibleInterface* box = row->child(0);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->role(), QAccessible::CheckBox);
        EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("Done"));
        EXPECT_EQ(box->parent(), row);
        EXPECT_EQ(row->indexOfChild(box), 0);
        EXPECT_EQ(row->child(0), box);
        EXPECT_TRUE(box->state().checkable);
        EXPECT_EQ(box->state().checked, c.checked) << c.row;
        EXPECT_EQ(row->state().checked, c.checked) << c.row;
    }
    // The state follows the data source; the toggle taps the row's accessory, as Space does.
    QAccessibleInterface* box = list->child(0)->child(0);
    f.source.checked.insert(BVIndexPath(0, 0));
    EXPECT_TRUE(box->state().checked);
    ASSERT_NE(box->actionInterface(), nullptr);
    EXPECT_EQ(box->actionInterface()->actionNames(),
              QStringList {QAccessibleActionInterface::toggleAction()});
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(f.source.log.contains(QStringLiteral("accessory (0,0)"))) << qPrintable(f.source.log.join('\n'));

    // Without check boxes from the data source, rows have no children.
    f.source.checkBoxes = false;
    EXPECT_EQ(list->child(0)->childCount(), 0);
    EXPECT_EQ(list->child(0)->child(0), nullptr);
}
