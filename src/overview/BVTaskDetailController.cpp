// BVTaskDetailController: the task form's fields and the application of each edit.
#include "overview/BVTaskDetailController.h"

#include "overview/BVDetail.h"
#include "overview/BVFormFields.h"
#include "overview/BVOverviewModel.h"
#include "overview/BVTaskFormField.h"

#include "core/Log.h"
#include "model/BVBadgeManager.h"
#include "model/BVObjectManager.h"
#include "model/BVTask.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"
#include "values/EXLocalizable.h"

namespace {

using Field = BVTaskFormField;
using enum BVTaskFormField;

// Shows a task as a form of three sections and applies each edit to it. The table maps a section
// and row to a field, and the label, editor, choices and value all follow from that. An edit first
// goes through takeStoredTask(), which compares the stored task with stored_, the state the form
// last read; then apply() changes task_ and redraws dependent rows. With infoMode_ set, an applied
// edit is saved at once and announced to the list and the badges; otherwise it stays in task_.
const BVFormFields<Field>& fields()
{
    // Rows count from 0 in the order given here, and the reloadField() calls below name them by
    // number: in section 1, row 2 is Due, 3 Repeat and 4 Reminder; in section 2, row 0 is Category
    // and 1 AssignedTo. Moving an entry means changing those calls too.
    static const BVFormFields<Field> table {
        {{Subject, "Subject", BVEditorText},
         {Project, "Project", BVEditorPopUpChoice, BVFormChoice::TaskProject},
         {Status, "Status", BVEditorPopUpChoice, BVFormChoice::TaskStatus}},
        {{Priority, "Priority", BVEditorPopUpChoice, BVFormChoice::Priority},
         {Flagged, "Flagged", BVEditorCheckBox},
         {Due, "Due", BVEditorDate},
         {Repeat, "Repeat", BVEditorPopUpChoice, BVFormChoice::Repeat},
         {Reminder, "Reminder", BVEditorTime}},
        {{Category, "Category", BVEditorPopUpChoice, BVFormChoice::Category},
         {AssignedTo, "AssignedTo", BVEditorText},
         {Notes, "Notes", BVEditorMultiLineText}},
    };
    return table;
}
// The Repeat choice that opens the popover instead of being stored directly.
constexpr int64_t kCustomRepeat = 8;

Field fieldAt(int64_t field, int64_t section)
{
    // None is the fallback field, which apply() refuses.
    return fields().field(field, section, None);
}

// Whether two copies of a task hold the same stored state.
bool sameTask(const BVTask& a, const BVTask& b)
{
    // Compares field by field, since the two copies are separate objects.
    return a.modified() == b.modified() && a.name() == b.name() && a.notes() == b.notes()
        && a.status() == b.status() && a.priority() == b.priority() && a.flagged() == b.flagged()
        && a.due() == b.due() && a.reminder() == b.reminder() && a.repeat() == b.repeat()
        && a.repeatFrequency() == b.repeatFrequency() && a.repeatInterval() == b.repeatInterval()
        && a.repeatOccurrences() == b.repeatOccurrences() && a.projectRef() == b.projectRef()
        && a.categoryRef() == b.categoryRef() && a.assignedToName() == b.assignedToName();
}

} // namespace

BVTaskDetailController::BVTaskDetailController() : customRepeat_(BVCustomRepeatPopover::create())
{
    // The popover calls back into this object, so the destructor takes the delegate away again.
    if (customRepeat_)
        customRepeat_->setDelegate(this);
}

BVTaskDetailController::~BVTaskDetailController()
{
    if (customRepeat_)
        customRepeat_->setDelegate(nullptr);
}

void BVTaskDetailController::setTask(std::shared_ptr<BVTask> task)
{
    task_ = std::move(task);
    // A second copy, kept for comparison. A task with id 0 is not stored yet and has none.
    stored_ = task_ && task_->oid() != 0 ? BVObjectManager::taskWithId(task_->oid()) : nullptr;
}

QString BVTaskDetailController::title()
{
    return EXLocalizable::localize(task_ && task_->oid() != 0 ? QStringLiteral("TaskDetail")
                                                              : QStringLiteral("AddTask"));
}

int64_t BVTaskDetailController::countFields(int64_t section)
{
    return fields().countFields(section);
}

QString BVTaskDetailController::nameForField(int64_t field, int64_t section)
{
    return fields().label(field, section);
}

QVariant BVTaskDetailController::valueForField(int64_t field, int64_t section)
{
    return task_ ? BVTaskFormFieldValue(*task_, fieldAt(field, section)) : QVariant();
}

bool BVTaskDetailController::fieldIsEditable(int64_t field, int64_t section)
{
    // Follows the rule in apply(), which refuses a reminder time while the task has no due date.
    if (fieldAt(field, section) == Reminder)
        return task_ && task_->due().isValid();
    return true;
}

int32_t BVTaskDetailController::editorTypeForField(int64_t field, int64_t section)
{
    return fields().editor(field, section);
}

std::shared_ptr<EXChoiceList>
BVTaskDetailController::choiceSetForField(int64_t field, int64_t section)
{
    return fields().choiceSet(field, section);
}

BVImageMap BVTaskDetailController::iconMapForField(int64_t field, int64_t section)
{
    return fields().iconMap(field, section);
}

bool BVTaskDetailController::takeStoredTask(bool* reread)
{
    // Without infoMode_, or for a task not stored yet, there is nothing to compare, and the edit
    // may go on.
    if (!infoMode_ || !task_ || task_->oid() == 0)
        return true;
    auto stored = BVObjectManager::taskWithId(task_->oid());
    if (!stored) {
        // Deleted meanwhile (a row command, a sync run): an edit must not bring it back.
        if (detail())
            detail()->close();
        return false;
    }
    // With no earlier copy to compare against, the task in the form is kept and the stored one
    // becomes the new reference.
    if (stored_ && !sameTask(*stored, *stored_)) {
        // Changed elsewhere since the form read it: the edit applies to the task as it is now.
        task_ = stored;
        stored = BVObjectManager::taskWithId(task_->oid()); // a copy the edit leaves alone
        if (detail())
            detail()->reloadData();
        if (reread)
            *reread = true;
    }
    // The reference moves on, so the same outside change is not taken a second time.
    stored_ = std::move(stored);
    return true;
}

void BVTaskDetailController::followStoredTask()
{
    // While the person works in the form, its next edit reads the stored task itself: a reload
    // now would replace what is being typed.
    if (!detail() || detail()->takesInput())
        return;
    // The result is not needed: no edit is waiting, and the form has been closed or reloaded if it
    // had to be.
    takeStoredTask();
}

void BVTaskDetailController::valueChangedForField(int64_t field, int64_t section,
                                                  const QVariant& value)
{
    platform::log(QStringLiteral("*** VALUE CHANGED to %1").arg(describeValue(value)));
    bool reread = false;
    if (!task_ || !takeStoredTask(&reread))
        return;
    // Read after takeStoredTask(), which may have replaced task_, and before apply() changes it.
    // The badge update needs these values from before the edit.
    const int64_t previousStatus = task_->status();
    const QDateTime previousDue = task_->due();
    const int64_t previousCategory = task_->categoryRef();
    const int64_t previousProject = task_->projectRef();
    const bool applied = apply(field, section, value);
    // The form was read anew from the task as changed elsewhere, which put the edited field back:
    // it shows the edit again (a ticked box stays ticked).
    if (reread)
        reloadField(field, section);
    // A refused or unchanged value ends here, without a save or an announcement.
    if (!applied)
        return;
    if (infoMode_)
        saveAndAnnounce(previousStatus, previousDue, previousCategory, previousProject);
}

void BVTaskDetailController::setDue(const QDateTime& due)
{
    // The new date goes in first, because the reminder is then fitted to it. Clearing the date
    // also ends the repeat, so both rows are redrawn.
    task_->setDue(due);
    if (!due.isValid())
        task_->setRepeat(0);
    task_->keepReminderOnDueDay(EXCalendar::currentCalendar());
    reloadField(3, 1);
    reloadField(4, 1);
}

bool BVTaskDetailController::apply(int64_t field, int64_t section, const QVariant& value)
{
    switch (fieldAt(field, section)) {
    case Subject:
        task_->setName(value.toString());
        break;
    case Project: {
        const int64_t project = idFromValue(value);
        // Choosing the same project again is no edit, which spares a save.
        if (project == task_->projectRef())
            return false;
        task_->setProjectRef(project);
        break;
    }
    case Status:
        task_->setStatus(value.toLongLong());
        break;
    case Priority:
        task_->setPriority(value.toLongLong());
        break;
    case Flagged:
        task_->setFlagged(value.toBool());
        break;
    case Due:
        setDue(value.toDateTime());
        break;
    case Repeat:
        // A ready-made repeat clears the three custom values, so none are left over from an
        // earlier custom repeat.
        if (value.toLongLong() != kCustomRepeat) {
            task_->setRepeat(value.toLongLong());
            task_->setRepeatFrequency(0);
            task_->setRepeatInterval(0);
            task_->setRepeatOccurrences(0);
        } else if (customRepeat_) {
            // The popover opens with the task's present values, and the task keeps its repeat
            // until the choice comes back through customRepeatControllerDidChooseRepeat().
            customRepeat_->setRepeatFrequency(task_->repeatFrequency());
            customRepeat_->setRepeatInterval(task_->repeatInterval());
            customRepeat_->setRepeatOccurrences(task_->repeatOccurrences());
            // A task without a due date counts from today here, the date it is also given once the
            // choice is made.
            const QDateTime date = task_->due().isValid()
                ? task_->due()
                : EXDateFactory::today(EXCalendar::currentCalendar());
            customRepeat_->showCustomRepeatPopoverRelativeToRect(
                detail() ? detail()->valueViewFrameOfField(3, 1) : QRectF(),
                detail() ? detail()->fieldAtIndex(3, 1) : nullptr, date);
        }
        break;
    case Reminder:
        if (value.toDateTime().isValid()) {
            // A reminder is a moment of the due day: without a due date there is none.
            if (!task_->due().isValid())
                return false;
            // Joins the day of the due date with the time entered: due 12 May and 09:30 give 12
            // May, 09:30.
            task_->setReminder(EXDateFactory::mergeDate(task_->due(), value.toDateTime(),
                                                        EXCalendar::currentCalendar()));
        } else {
            task_->setReminder(QDateTime());
        }
        break;
    case Category:
        task_->setCategoryRef(idFromValue(value));
        // Only the waiting-for category goes with an assignee: any other category clears both the
        // reference and the name, and the assignee row is redrawn.
        if (task_->categoryRef() != BVObjectManager::categoryWaitingForId()) {
            task_->setAssignedToRef(0);
            task_->setAssignedToName(QString());
        }
        reloadField(1, 2);
        break;
    case AssignedTo: {
        const QString name = value.toString();
        // A name of nothing but spaces becomes a null string, which the tests below read as no
        // assignee. Other names are kept as typed, outer spaces included.
        task_->setAssignedToName(name.trimmed().isEmpty() ? QString() : name);
        const int64_t waitingFor = BVObjectManager::categoryWaitingForId();
        // The reverse of the Category case: entering "Ann" on a to-do moves it to waiting-for, and
        // emptying the name moves it back to to-dos. A task without an assignee in some third
        // category keeps that category.
        if (!task_->assignedToName().isNull() && task_->categoryRef() != waitingFor) {
            task_->setCategoryRef(waitingFor);
            reloadField(0, 2);
        } else if (task_->assignedToName().isNull() && task_->categoryRef() == waitingFor) {
            task_->setCategoryRef(BVObjectManager::categoryToDosId());
            reloadField(0, 2);
        }
        break;
    }
    case Notes:
        task_->setNotes(value.toString());
        break;
    case None:
        return false;
    }
    return true;
}

void BVTaskDetailController::saveAndAnnounce(int64_t previousStatus, const QDateTime& previousDue,
                                             int64_t previousCategory, int64_t previousProject)
{
    // Saves the edited task and tells the list and the badges, using the values from before the
    // edit.
    const bool saved = BVObjectManager::saveTask(*task_);
    // Read back after the save, so the next edit does not take this form's own change for one made
    // elsewhere. After a refused save, task_ gets a separate copy of the stored task, so later
    // edits leave stored_ untouched.
    stored_ = BVObjectManager::taskWithId(task_->oid());
    if (!saved) {
        platform::log(QStringLiteral("WARNING: Could not save info-edited task"));
        showErrorSheet(QStringLiteral("ErrorTaskNotSavedTitle"),
                       QStringLiteral("ErrorTaskNotSavedText"));
        // The form and the row show what is stored, not the edit that was refused.
        if (stored_)
            task_ = BVObjectManager::taskWithId(task_->oid());
        if (detail())
            detail()->reloadData();
    }
    // Runs after a refused save as well, since the row must then return to the stored values.
    if (BVOverviewModel* model = overviewModel())
        model->didUpdateObject(*task_);
    // The badges get the task as it now stands along with its former status, due date, category
    // and project, so they can work from both.
    if (auto badges = BVBadgeManager::instance())
        badges->updateBadgeValuesForTask(*task_, previousStatus, previousDue, previousCategory,
                                         previousProject);
}

void BVTaskDetailController::customRepeatControllerDidChooseRepeat(BVCustomRepeatPopover& popover)
{
    if (!task_)
        return;
    // The repeat kind and its three values are set together, as the kind alone does not say how
    // often to repeat.
    task_->setRepeat(kCustomRepeat);
    task_->setRepeatFrequency(popover.repeatFrequency());
    task_->setRepeatInterval(popover.repeatInterval());
    task_->setRepeatOccurrences(popover.repeatOccurrences());
    // A repeat needs a due date: without one, the setDue() reached below would reset the repeat to
    // 0.
    if (!task_->due().isValid()) {
        task_->setDue(EXDateFactory::today(EXCalendar::currentCalendar()));
        reloadField(2, 1);
    }
    // Row 2 of section 1 is Due. Passing its date through the normal edit path leads to setDue(),
    // which redraws the Repeat and Reminder rows.
    valueChangedForField(2, 1, task_->due());
}

void BVTaskDetailController::customRepeatControllerDidCancelRepeat(BVCustomRepeatPopover&)
{
    // The row may still show the custom choice, so it is redrawn from the task, whose repeat has
    // not changed.
    reloadField(3, 1);
}
