// Quick entry: command lines, the fields they set, and OK adding the task or keeping it.
#include "ModelFixture.h"
#include "RecordingDetail.h"

#include "overview/BVQuickEntryDetailController.h"

#include "model/BVCategory.h"
#include "model/BVCommandParser.h"

namespace {

// Gives each test a project "Garden" in the category "Calls" and a form holding a new inbox task.
// The detail is declared before the form, so it outlives the form that points to it.
class QuickEntry : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        garden = addProject("Garden", waitingForId == 0 ? 0 : toDosId);
        calls = BVObjectManager::newCategory();
        calls->setName("Calls");
        ASSERT_TRUE(BVObjectManager::addCategory(*calls));
        garden->setCategoryRef(calls->oid());
        ASSERT_TRUE(BVObjectManager::saveProject(*garden));
        // The tags are looked up through cached names, so the caches are emptied once Garden and
        // Calls are stored in their final state.
        BVObjectManager::clearAllCaches();
        // "tomorrow" is the only day the date commands know here.
        BVCommandParser::setDateParser(
            [this](const QString& text) { return text == "tomorrow" ? day : QDateTime(); });
        badges = RecordingBadgeManager::install();
        detail.owner = controller.get();
        form.setDetail(&detail);
        form.setTask(inboxTask());
    }
    void TearDown() override
    {
        // The parser's date function is shared by the whole program and the one set above captures
        // this fixture. It has to be replaced before the fixture is destroyed.
        BVCommandParser::setDateParser(BVCommandParser::defaultDateParser());
        BVBadgeManager::setInstance(nullptr);
        ModelTest::TearDown();
    }
    // Status 0 is the inbox. A command that gives a date or a project raises it to 2; a flag, a
    // priority or a category alone leaves it.
    static std::shared_ptr<BVTask> inboxTask()
    {
        auto task = BVObjectManager::newTask();
        task->setStatus(0);
        return task;
    }

    std::shared_ptr<BVProject> garden;
    std::shared_ptr<BVCategory> calls;
    std::shared_ptr<RecordingBadgeManager> badges;
    RecordingDetail detail;
    BVQuickEntryDetailController form;
};

// Commands are cut from the name and set fields. "#garden" sets the project, takes over its
// category Calls and makes the status 2. Adding "@anna" sets the assignee, and WaitingFor then
// wins over the project's category.
TEST_F(QuickEntry, CommandLinesSetTheTask)
{
    // (line, name, flagged, priority, dated, status, project is Garden, category, assignee)
    const struct {
        const char* line;
        const char* name;
        bool flagged;
        int64_t priority;
        bool dated;
        int64_t status;
        bool inGarden;
        const char* category; // "Calls", "WaitingFor" or "" (unchanged ToDos)
        const char* assignee;
    } cases[] = {
        {"Buy milk #! #++", "Buy milk", true, 0, false, 0, false, "", ""},
        {"Call Bob #tomorrow", "Call Bob", false, 2, true, 2, false, "", ""},
        {"Fix fence #garden", "Fix fence", false, 2, false, 2, true, "Calls", ""},
        {"Fix fence #garden @anna", "Fix fence", false, 2, false, 2, true, "WaitingFor", "anna"},
        {"Ask #calls", "Ask", false, 2, false, 0, false, "Calls", ""},
        {"Plain words", "Plain words", false, 2, false, 0, false, "", ""},
    };
    for (const auto& c : cases) {
        // A fresh task for each line, or a flag or date from the line before would carry over.
        form.setTask(inboxTask());
        form.valueChangedForField(0, 0, QVariant(c.line));
        const BVTask& task = *form.task();
        EXPECT_EQ(task.name(), c.name) << c.line;
        EXPECT_EQ(task.flagged(), c.flagged) << c.line;
        EXPECT_EQ(task.priority(), c.priority) << c.line;
        EXPECT_EQ(task.due().isValid(), c.dated) << c.line;
        EXPECT_EQ(task.status(), c.status) << c.line;
        EXPECT_EQ(task.projectRef() == garden->oid(), c.inGarden) << c.line;
        const int64_t category = QString(c.category) == "Calls" ? calls->oid()
            : QString(c.category) == "WaitingFor"               ? waitingForId
                                                                : toDosId;
        EXPECT_EQ(task.categoryRef(), category) << c.line;
        EXPECT_EQ(task.assignedToName(), QString(c.assignee)) << c.line;
    }
}

TEST_F(QuickEntry, AProjectTagWhoseProjectIsGoneChangesNothing)
{
    BVObjectManager::projectTagPrefixesByLength(); // the tags are cached with Garden in them
    // Deleted after the tags were cached, so a tag can outlive its project. "#garden" would
    // otherwise give status 2 and Calls, as in the table above.
    ASSERT_TRUE(BVObjectManager::deleteProject(*garden));
    form.valueChangedForField(0, 0, QVariant("Weed #garden"));
    EXPECT_EQ(form.task()->status(), 0);
    EXPECT_EQ(form.task()->categoryRef(), toDosId);
    EXPECT_NE(form.task()->projectRef(), garden->oid());
}

TEST_F(QuickEntry, TheDueFieldMakesTheTaskActionableEvenWhenCleared)
{
    form.valueChangedForField(3, 0, QVariant(day));
    EXPECT_EQ(form.task()->status(), 2);
    // Put back to the inbox by hand, so that clearing the date has to raise the status again by
    // itself.
    form.task()->setStatus(0);
    form.valueChangedForField(3, 0, QVariant());
    EXPECT_EQ(form.task()->status(), 2);
}

TEST_F(QuickEntry, OnlyCommandsLeaveNoSubject)
{
    // Both words are commands, so nothing is left for the name. OK then shows the sheet and adds
    // no task to the fixture's five.
    form.valueChangedForField(0, 0, QVariant("#! #+"));
    detail.calls.clear();
    form.didInvokeOkAction();
    EXPECT_EQ(detail.calls,
              QStringList {"sheet No Subject|Please type what the task is about.|OK"});
    EXPECT_EQ(BVObjectManager::countAllTasks(), 5);
}

TEST_F(QuickEntry, OkAddsAnnouncesAndOffersAFreshInboxTask)
{
    form.valueChangedForField(0, 0, QVariant("Call Bob #tomorrow"));
    // Held here because a successful OK puts a new task into the form, and the added one is still
    // to be checked.
    const auto entered = form.task();
    detail.calls.clear();
    view.takeCalls();
    form.didInvokeOkAction();
    EXPECT_NE(entered->oid(), 0);
    EXPECT_EQ(view.takeCalls(), QStringList {"insertOverviewRows (0,1) 3"})
        << "after d1, due the same day";
    EXPECT_EQ(badges->updates, 1);
    EXPECT_NE(form.task(), entered);
    EXPECT_EQ(form.task()->status(), 0);
    EXPECT_TRUE(form.task()->name().isEmpty());
    EXPECT_EQ(detail.calls, QStringList({"reloadData", "setDefaultFirstResponder"}));
}

TEST_F(QuickEntry, AFailedAddKeepsTheEntry)
{
    // The trigger makes SQLite refuse each insert into the task table, so the entry passes the
    // form's own checks and fails only on storing. Being temporary, it goes away with the database
    // connection.
    ASSERT_TRUE(db.exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON bv_task "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    form.valueChangedForField(0, 0, QVariant("Call Bob #tomorrow"));
    const auto entered = form.task();
    detail.calls.clear();
    view.takeCalls();
    form.didInvokeOkAction();
    // The same object must stay in the form, still with id 0 and its parsed fields, so the user
    // can press OK again without retyping.
    EXPECT_EQ(form.task(), entered);
    EXPECT_EQ(entered->oid(), 0);
    EXPECT_EQ(entered->name(), "Call Bob");
    EXPECT_TRUE(entered->due().isValid());
    EXPECT_EQ(detail.callsStartingWith("sheet").size(), 1);
    EXPECT_FALSE(detail.calls.contains("reloadData"));
    EXPECT_TRUE(view.takeCalls().isEmpty());
    EXPECT_EQ(badges->updates, 0);
}

} // namespace
