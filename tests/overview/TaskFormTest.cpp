// The task form: its fields, each edit applied to the task, the custom repeat, and what a
// change made elsewhere or a refused save leaves behind.
#include "ModelFixture.h"
#include "RecordingDetail.h"

#include "overview/BVTaskDetailController.h"

#include "model/BVCategory.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"

namespace {

// Runs a task detail form on tasks from a test database and checks both what is stored and what
// the form tells its detail view. SetUp puts recording fakes in place, then builds the form and
// opens it on d2. A test passes an edit in as a field, a section and a value, then reads the task
// again through stored(), because the form, the row and the test hold separate copies. The table
// of EditCase entries runs through one shared test body. The last tests change, delete or lock the
// stored task behind the form's back.
class TaskForm : public ModelTest {
public:
    void SetUp() override
    {
        ModelTest::SetUp();
        // The popover factory must be in place before the form is built: the custom repeat test
        // finds one popover already made before any repeat is chosen.
        RecordingPopover::install(popovers);
        badges = RecordingBadgeManager::install();
        form = std::make_unique<BVTaskDetailController>();
        form->setDetail(&detail);
        form->setInfoMode(true);
        open(d2);
    }
    void TearDown() override
    {
        // The form goes first, while the fakes and the database it was built on still exist.
        form.reset();
        BVCustomRepeatPopover::setFactory(nullptr);
        BVBadgeManager::setInstance(nullptr);
        ModelTest::TearDown();
    }
    // Opens the form on a copy of the task as the row holds it.
    void open(const std::shared_ptr<BVTask>& task)
    {
        // Reads the task by id, so edits in the form don't touch the object the test holds.
        form->setTask(BVObjectManager::taskWithId(task->oid()));
    }
    std::shared_ptr<BVTask> stored(const std::shared_ptr<BVTask>& task)
    {
        return BVObjectManager::taskWithId(task->oid());
    }
    QDateTime at(const QDateTime& dayDate, int hour, int minute)
    {
        // Puts hour and minute on the day of dayDate through the current calendar, for
        // expectations such as 17:30 on the due day.
        return EXDateFactory::mergeDate(dayDate, QDateTime(dayDate.date(), QTime(hour, minute)),
                                        EXCalendar::currentCalendar());
    }

    QList<RecordingPopover*> popovers;
    std::shared_ptr<RecordingBadgeManager> badges;
    RecordingDetail detail {nullptr};
    std::unique_ptr<BVTaskDetailController> form;
};

TEST_F(TaskForm, DescribesItsFieldsInOrder)
{
    // Sections are flattened here. The other tests address them as 3, 5 and 3 fields: Due, sixth
    // in this list, is field 2 of section 1, and Category is field 0 of section 2.
    detail.owner = controller.get();
    QStringList described;
    for (int64_t s = 0; s < form->countSections(); ++s)
        for (int64_t f = 0; f < form->countFields(s); ++f)
            described.append(QStringLiteral("%1:%2")
                                 .arg(form->nameForField(f, s))
                                 .arg(form->editorTypeForField(f, s)));
    EXPECT_EQ(described,
              QStringList({"Subject:1", "Project:3", "Status:3", "Priority:3", "Flagged:8", "Due:4",
                           "Repeat:3", "Reminder:5", "Category:3", "Assigned To:1", "Notes:2"}));
    EXPECT_EQ(form->title(), "Task Info");
    // A reference travels as its id in text, while the status is a plain number. Edits have to use
    // the same forms.
    EXPECT_EQ(form->valueForField(1, 0), QVariant(QString::number(d2->projectRef())));
    EXPECT_EQ(form->valueForField(2, 0), QVariant(qint64(2)));
    EXPECT_NE(form->choiceSetForField(1, 0), nullptr);
    EXPECT_EQ(form->editorTypeForField(5, 1), 0) << "no such field";
    EXPECT_TRUE(form->fieldIsEditable(4, 1)) << "a dated task takes a reminder";
    open(n1);
    EXPECT_FALSE(form->fieldIsEditable(4, 1)) << "no due, no reminder";
    // Info mode is still on from SetUp, so the title changes with the new task and not with the
    // mode.
    form->setTask(BVObjectManager::newTask());
    EXPECT_EQ(form->title(), "Add Task");
}

TEST_F(TaskForm, RowHeights)
{
    auto choices = BVObjectManager::categoryChoiceSet();
    // A height of 0 asks for the default: 22 for a text line, and 22 per choice for a radio list,
    // so three choices would give 66. A height of 1 collapses the row to 0, and 40 is kept as
    // given.
    EXPECT_EQ(BVDetailController::effectiveRowHeight(0, BVEditorText, nullptr), 22);
    EXPECT_EQ(BVDetailController::effectiveRowHeight(1.0, BVEditorText, nullptr), 0);
    EXPECT_EQ(BVDetailController::effectiveRowHeight(40, BVEditorRadioList, choices.get()), 40);
    EXPECT_EQ(BVDetailController::effectiveRowHeight(0, BVEditorRadioList, choices.get()),
              22.0 * double(choices->itemCount()));
}

struct EditCase {
    const char* name;
    int64_t field, section;
    // May also prepare the form, for example open another task or make a first edit. It runs
    // before the recorded calls are cleared, so that preparation doesn't show up in check.
    std::function<QVariant(TaskForm&)> value;
    std::function<void(TaskForm&, const BVTask& stored)> check;
};

// GoogleTest picks this up by overload and shows the case name in a failure instead of the bytes
// of the struct.
void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.name;
}

class TaskEdits : public TaskForm, public ::testing::WithParamInterface<EditCase> { };

// The two numbers after the name are field and section, in that order: 2, 1 is Due.
const EditCase kEdits[] = {
    {"SubjectIsSavedAndAnnounced", 0, 0, [](TaskForm&) { return QVariant("Renamed"); },
     [](TaskForm& t, const BVTask& s) {
         EXPECT_EQ(s.name(), "Renamed");
         EXPECT_EQ(t.view.takeCalls(), QStringList {"reloadOverviewRows (0,1) 2"});
     }},
    {"ClearingTheDueClearsRepeatAndReminder", 2, 1, [](TaskForm&) { return QVariant(); },
     [](TaskForm& t, const BVTask& s) {
         EXPECT_FALSE(s.due().isValid());
         EXPECT_EQ(s.repeat(), 0);
         EXPECT_FALSE(s.reminder().isValid());
         // The recorder writes section before field, so these are Repeat and Reminder, the two
         // fields that depend on the due date.
         EXPECT_EQ(t.detail.callsStartingWith("reload"), QStringList({"reload 1,3", "reload 1,4"}));
         EXPECT_FALSE(t.form->fieldIsEditable(4, 1));
     }},
    {"MovingTheDueMovesTheReminderToTheNewDay", 2, 1,
     [](TaskForm& t) { return QVariant(t.day.addDays(10)); },
     [](TaskForm& t, const BVTask& s) {
         // The day comes from the new due date and the time from the old reminder: 17:30 moves
         // from day 1 to day 10.
         EXPECT_EQ(s.reminder(), t.at(t.day.addDays(10), 17, 30));
     }},
    {"AReminderTimeWithoutADueIsIgnored", 4, 1,
     [](TaskForm& t) {
         // Swaps d2 for a task without a due date. The test body therefore checks the task the
         // form holds and not always d2.
         t.open(t.n1);
         return QVariant(QDateTime(QDate(2000, 1, 1), QTime(9, 0)));
     },
     [](TaskForm&, const BVTask& s) { EXPECT_FALSE(s.reminder().isValid()); }},
    {"AReminderTimeLandsOnTheDueDay", 4, 1,
     [](TaskForm&) { return QVariant(QDateTime(QDate(2000, 1, 1), QTime(9, 15))); },
     [](TaskForm& t, const BVTask& s) { EXPECT_EQ(s.reminder(), t.at(t.day.addDays(1), 9, 15)); }},
    {"TypingAnAssigneeMovesToWaitingFor", 1, 2, [](TaskForm&) { return QVariant("Anna"); },
     [](TaskForm& t, const BVTask& s) {
         EXPECT_EQ(s.categoryRef(), t.waitingForId);
         // Only the category field is shown again, since the edit changed it indirectly.
         EXPECT_EQ(t.detail.callsStartingWith("reload"), QStringList {"reload 2,0"});
     }},
    {"AnAssigneeOfBlanksMovesAWaitingTaskToToDos", 1, 2,
     [](TaskForm& t) {
         // Puts the task into the waiting category first, so that the blanks have something to
         // undo.
         t.form->valueChangedForField(1, 2, QVariant("Anna"));
         return QVariant("   ");
     },
     [](TaskForm& t, const BVTask& s) {
         EXPECT_TRUE(s.assignedToName().isEmpty());
         EXPECT_EQ(s.categoryRef(), t.toDosId);
     }},
    {"AnotherCategoryClearsTheAssignee", 0, 2,
     [](TaskForm& t) {
         // Gives the task an assignee first. Without it the check would pass even if nothing were
         // cleared.
         t.form->valueChangedForField(1, 2, QVariant("Anna"));
         return QVariant(QString::number(t.toDosId));
     },
     [](TaskForm&, const BVTask& s) { EXPECT_TRUE(s.assignedToName().isEmpty()); }},
    {"ChoosingTheCurrentProjectWritesNothing", 1, 0,
     [](TaskForm& t) { return QVariant(QString::number(t.d2->projectRef())); },
     [](TaskForm& t, const BVTask&) { EXPECT_TRUE(t.view.takeCalls().isEmpty()); }},
};

TEST_P(TaskEdits, ApplyToTheStoredTask)
{
    // d2 has a reminder at 17:30 on its due day and a weekly repeat.
    auto task = stored(d2);
    // Saved and then reopened, because the form loaded its copy of d2 in SetUp, before the
    // reminder and repeat existed.
    task->setReminder(at(task->due(), 17, 30));
    task->setRepeat(2);
    ASSERT_TRUE(BVObjectManager::saveTask(*task));
    open(d2);
    detail.owner = controller.get();
    // Builds the value first and clears the records afterwards, so the checks see just the calls
    // of the one edit below.
    const QVariant value = GetParam().value(*this);
    detail.calls.clear();
    view.takeCalls();
    SqlTrace trace(db.broker->session());
    form->valueChangedForField(GetParam().field, GetParam().section, value);
    // The trace is local to this body and out of reach of check, so this case is picked by name.
    // Renaming it in the table means renaming it here.
    if (QString(GetParam().name) == "ChoosingTheCurrentProjectWritesNothing") {
        EXPECT_EQ(trace.count("UPDATE"), 0);
    }
    GetParam().check(*this, *stored(form->task()));
}

// The case names become part of the test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Table, TaskEdits, ::testing::ValuesIn(kEdits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskForm, CustomRepeatChosenAndCancelled)
{
    open(n1);
    ASSERT_EQ(popovers.size(), 1);
    RecordingPopover& popover = *popovers.front();
    // 8 is the custom repeat. Choosing it opens the popover and stores nothing until the popover
    // reports a choice.
    form->valueChangedForField(3, 1, QVariant(qint64(8)));
    EXPECT_EQ(popover.shown, 1);
    EXPECT_EQ(popover.shownOn, &detail.repeatField);
    EXPECT_EQ(popover.shownAt, QRectF(10, 2, 120, 18));
    // n1 has no due date, so the popover starts from today.
    EXPECT_EQ(popover.shownFor, EXDateFactory::today(EXCalendar::currentCalendar()));
    EXPECT_EQ(stored(n1)->repeat(), 0) << "nothing chosen yet";

    detail.calls.clear();
    form->customRepeatControllerDidCancelRepeat(popover);
    // Cancelling shows the repeat field again, which brings back the stored repeat.
    EXPECT_EQ(detail.calls, QStringList {"reload 1,3"});
    EXPECT_EQ(stored(n1)->repeat(), 0);

    popover.frequency = 1;
    popover.interval = 2;
    popover.occurrences = 0x2a;
    form->customRepeatControllerDidChooseRepeat(popover);
    const auto chosen = stored(n1);
    EXPECT_EQ(chosen->repeat(), 8);
    EXPECT_EQ(chosen->repeatInterval(), 2);
    EXPECT_EQ(chosen->repeatOccurrences(), 0x2a);
    // A repeat needs a due date, so choosing one for an undated task also sets the due date to
    // today.
    EXPECT_EQ(chosen->due(), EXDateFactory::today(EXCalendar::currentCalendar()));
}

TEST_F(TaskForm, AStatusChangedElsewhereSurvivesAPanelEdit)
{
    detail.owner = controller.get();
    // The row's status button completes the task while the panel shows it.
    auto elsewhere = stored(d2);
    elsewhere->setStatus(4);
    ASSERT_TRUE(BVObjectManager::saveTask(*elsewhere));
    // The form still holds the copy from before the status change. Writing that copy whole would
    // reopen the task, so the edit has to land on the stored one.
    form->valueChangedForField(2, 2, QVariant("a note"));
    const auto now = stored(d2);
    EXPECT_EQ(now->status(), 4);
    EXPECT_EQ(now->notes(), "a note");
    const qsizetype reread = detail.calls.indexOf("reloadData");
    ASSERT_GE(reread, 0) << "the form shows the stored task";
    // Searches only from the full reload onwards: a field shown before it would be overwritten by
    // the stored values.
    EXPECT_TRUE(detail.calls.mid(reread).contains("reload 2,2"))
        << "then the edited field shows the edit again: " << qPrintable(detail.calls.join(','));
}

TEST_F(TaskForm, AnEditNeverBringsBackATaskDeletedMeanwhile)
{
    auto gone = stored(d2);
    ASSERT_TRUE(BVObjectManager::deleteTask(*gone));
    form->valueChangedForField(0, 0, QVariant("still here?"));
    EXPECT_EQ(stored(d2), nullptr);
    // The form finds no stored task for its id and closes instead of saving its copy.
    EXPECT_EQ(detail.calls, QStringList {"close"});
}

TEST_F(TaskForm, ARefusedSaveShowsTheStoredTaskAgain)
{
    detail.owner = controller.get();
    // Makes every UPDATE of a task fail while reads still work. A temporary trigger exists only on
    // the connection that made it.
    ASSERT_TRUE(db.exec("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON bv_task "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    form->valueChangedForField(0, 0, QVariant("Renamed"));
    EXPECT_EQ(detail.callsStartingWith("sheet"),
              QStringList {"sheet Change Not Saved|The task could not be saved. It shows its "
                           "stored values again.|OK"});
    EXPECT_EQ(form->task()->name(), "d2") << "the form holds the stored task";
    EXPECT_TRUE(detail.calls.contains("reloadData"));
    // The list's own copy must not keep the refused name either.
    EXPECT_EQ(model->taskAtIndexPath({0, 1})->name(), "d2");
}

} // namespace
