// The Inbox over a temporary database with its real rows: typing a task into the insert row,
// editing a due date in place, and a reload while a new task is being typed.
#include "TaskRowFixture.h"

#include "EventLoop.h"

#include "overview/BVInboxTasksOverviewController.h"
#include "overview/BVTasksOverviewModel.h"
#include "platform/FieldEditor.h"
#include "platform/Window.h"
#include "screens/BVMacMoreTasksOverviewDelegate.h"
#include "screens/BVMacTabularOverview.h"
#include "toolkit/BVMacDateField.h"
#include "toolkit/BVMacImageToggleView.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// Drives the inbox screen the way a user would: each test opens or activates a row, sends key
// events to the window's field editor and then checks the database, the reloaded task or the row's
// cell. SetUp stores two tasks, places the view in a window and takes the controller through its
// load and appear calls; TearDown undoes this in a fixed order. The typing helpers reach whatever
// field holds the keyboard, so a row must be opened or made first responder before they are
// called.
class InboxRowsTest : public TaskRowTest {
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, because home and addTask are used straight
        // afterwards.
        TaskRowTest::SetUp();
        milk = addTask(QStringLiteral("Milk"), 0, home->oid());
        bread = addTask(QStringLiteral("Bread"), 0, home->oid());
        window = std::make_unique<platform::Window>(QSizeF(800, 600));
        // The static_cast checks nothing at run time, so the identifier must be one for which the
        // delegate builds a BVMacTabularOverview.
        view = static_cast<BVMacTabularOverview*>(delegate.createOverviewForToolWithIdentifier(
            QStringLiteral("inbox"), QRectF(0, 0, 800, 600)));
        window->contentView()->addSubview(view);
        view->setDelegate(&delegate);
        controller = std::make_shared<BVInboxTasksOverviewController>();
        view->setController(controller);
        controller->overviewDidLoad();
        controller->overviewWillAppear();
        controller->overviewDidAppear();
        window->show();
    }
    void TearDown() override
    {
        // The view is a plain pointer to something placed in the window, so the controller is
        // detached from it before the window goes. The controller and then the base fixture
        // follow.
        view->setController(nullptr);
        window.reset();
        controller.reset();
        TaskRowTest::TearDown();
    }

    BVMacTableView* table() const { return view->overviewTableView(); }
    // Asks the model for the task's current position and the table for the cell there. The result
    // is null when the model does not list the task or the cell is of another class, so callers
    // check it before use.
    BVMacTaskOverviewCell* rowOf(const std::shared_ptr<BVTask>& task) const
    {
        const auto path = controller->tasksModel()->indexPathForObjectWithId(task->oid());
        return path ? qobject_cast<BVMacTaskOverviewCell*>(table()->cellForRowAtIndexPath(*path))
                    : nullptr;
    }
    // Sends one key press per character. The key code is Key_A throughout and only the event's
    // text carries the real character, so this suits plain text but not keys recognised by their
    // code, such as Return.
    void type(const QString& text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
            QApplication::sendEvent(window->fieldEditor(false), &press);
        }
    }
    void pressReturn()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(window->fieldEditor(false), &press);
    }
    // Opens the insert row with the keyboard in its title.
    BVMacTaskOverviewCell* openInsertRow()
    {
        // A double click on the empty part of the container opens the row. Null comes back both
        // when there is no task cell as placeholder and when its title lacks the keyboard, so one
        // ASSERT_NE in a test covers both.
        view->didDoubleClickOnEmptyContainerView(view->overviewContainer());
        auto* cell = qobject_cast<BVMacTaskOverviewCell*>(table()->placeholderCell());
        if (cell && window->firstResponder() != cell->titleView())
            return nullptr;
        return cell;
    }
    int64_t inboxCount() { return db.scalar("SELECT COUNT(*) FROM bv_task WHERE bv_status = 0"); }

    // Members are destroyed in reverse order, so the delegate declared here outlives the window
    // and the controller.
    BVMacMoreTasksOverviewDelegate delegate;
    std::unique_ptr<platform::Window> window;
    BVMacTabularOverview* view = nullptr;
    std::shared_ptr<BVInboxTasksOverviewController> controller;
    std::shared_ptr<BVTask> milk, bread;
};

} // namespace

TEST_F(InboxRowsTest, ATitleTypedIntoTheInsertRowAddsOneTaskWithItsCommands)
{
    ASSERT_EQ(inboxCount(), 2);
    BVMacTaskOverviewCell* insert = openInsertRow();
    ASSERT_NE(insert, nullptr);
    type(QStringLiteral("Call Bob #home @Ann #! #++ #tom"));
    pressReturn();
    // Work queued by the Return key gets its turn before the database is read.
    QApplication::processEvents();

    ASSERT_EQ(inboxCount(), 3);
    // The largest bv_oid is taken as the new task, which relies on ids growing with each insert.
    const int64_t id = db.scalar("SELECT MAX(bv_oid) FROM bv_task");
    const auto task = BVObjectManager::taskWithId(id);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->name(), QStringLiteral("Call Bob"));
    EXPECT_EQ(task->projectRef(), home->oid());
    EXPECT_EQ(task->categoryRef(), waitingForId);
    EXPECT_EQ(task->assignedToName(), QStringLiteral("Ann"));
    EXPECT_TRUE(task->flagged());
    EXPECT_EQ(task->priority(), 0);
    EXPECT_EQ(task->due(), EXDateFactory::tomorrow(EXCalendar::currentCalendar()));
    // Its row shows it.
    BVMacTaskOverviewCell* shown = rowOf(task);
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->isPlaceholderCell());
    EXPECT_EQ(shown->dueView()->stringValue(), QStringLiteral("Tomorrow"));
    EXPECT_EQ(shown->flagView()->toggleIndex(), 1);
}

TEST_F(InboxRowsTest, ADueDateEditedInARowSavesThatTaskOnly)
{
    // A change time long past shows whether the other task was written again.
    ASSERT_TRUE(db.exec(QStringLiteral("UPDATE bv_task SET bv_modified = 1000 WHERE bv_oid = %1")
                            .arg(bread->oid())));
    BVMacTaskOverviewCell* row = rowOf(milk);
    ASSERT_NE(row, nullptr);
    // Activating the field is followed by making it first responder, so that the typed text goes
    // to the date and not to another field.
    row->activateField(row->dueView());
    ASSERT_TRUE(window->makeFirstResponder(row->dueView()));
    type(QStringLiteral("tom"));
    pressReturn();
    QApplication::processEvents();

    EXPECT_EQ(BVObjectManager::taskWithId(milk->oid())->due(),
              EXDateFactory::tomorrow(EXCalendar::currentCalendar()));
    const auto storedBread = BVObjectManager::taskWithId(bread->oid());
    EXPECT_FALSE(storedBread->due().isValid());
    EXPECT_EQ(
        db.scalar(
            QStringLiteral("SELECT bv_modified FROM bv_task WHERE bv_oid = %1").arg(bread->oid())),
        1000);
    EXPECT_EQ(inboxCount(), 2);
}

TEST_F(InboxRowsTest, AReloadWhileTypingKeepsTheInsertRow)
{
    BVMacTaskOverviewCell* insert = openInsertRow();
    ASSERT_NE(insert, nullptr);
    type(QStringLiteral("Half a th"));
    // Both the model and the view are reloaded while the title is still unsaved, so the text has
    // to survive new data as well as rebuilt rows.
    controller->tasksModel()->reloadData();
    view->reloadOverviewData();
    QApplication::processEvents();

    ASSERT_NE(window->fieldEditor(false), nullptr);
    EXPECT_EQ(window->fieldEditor(false)->text(), QStringLiteral("Half a th"));
    // Still two tasks: the reload must not save the half-typed title.
    EXPECT_EQ(inboxCount(), 2);
    // The rest is appended to the surviving text: "Half a th" plus "ing" has to be stored as "Half
    // a thing". A reload that moved the insertion point or selected the text would give another
    // name.
    type(QStringLiteral("ing"));
    pressReturn();
    QApplication::processEvents();
    EXPECT_EQ(inboxCount(), 3);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM bv_task WHERE bv_name = 'Half a thing'"), 1);
}
