// BVQuickEntryDetailController: the quick-entry form, its commands and OK.
#include "overview/BVQuickEntryDetailController.h"

#include "overview/BVDetail.h"
#include "overview/BVFormFields.h"
#include "overview/BVOverviewModel.h"
#include "overview/BVTaskFormField.h"

#include "core/Log.h"
#include "model/BVBadgeManager.h"
#include "model/BVCommandParser.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVTask.h"

namespace {

using Field = BVTaskFormField;
using enum BVTaskFormField;

// The rows of the form's one section.
enum Row : int64_t { SubjectRow, ProjectRow, StatusRow, DueRow, CategoryRow, NotesRow };

// Edits one unsaved task in a single-section form and adds it on OK. Text typed as the subject is
// parsed for commands, which set other fields and redraw their rows, and what remains becomes the
// name. A date or a project also makes the task actionable. After a successful add, the badges and
// the overview model are told, and a new empty task takes its place so that the next entry can
// follow.
const BVFormFields<Field>& fields()
{
    // The order here must match the Row values, because reloadField names rows by those numbers:
    // Due is fourth in the table and DueRow is 3.
    static const BVFormFields<Field> table {
        {{Subject, "Subject", BVEditorText},
         {Project, "Project", BVEditorPopUpChoice, BVFormChoice::TaskProject},
         {Status, "Status", BVEditorPopUpChoice, BVFormChoice::TaskStatus},
         {Due, "Due", BVEditorDate},
         {Category, "Category", BVEditorPopUpChoice, BVFormChoice::Category},
         {Notes, "Notes", BVEditorMultiLineText}}};
    return table;
}

constexpr int64_t kActionable = 2;
constexpr int64_t kInbox = 0;

} // namespace

QString BVQuickEntryDetailController::title()
{
    return EXLocalizable::localize(QStringLiteral("QuickEntry"));
}

int64_t BVQuickEntryDetailController::countFields(int64_t section)
{
    return fields().countFields(section);
}

QString BVQuickEntryDetailController::nameForField(int64_t field, int64_t section)
{
    return fields().label(field, section);
}

QVariant BVQuickEntryDetailController::valueForField(int64_t field, int64_t section)
{
    // A position outside the table is passed on as None.
    return task_ ? BVTaskFormFieldValue(*task_, fields().field(field, section, None))
                 : QVariant();
}

int32_t BVQuickEntryDetailController::editorTypeForField(int64_t field, int64_t section)
{
    return fields().editor(field, section);
}

std::shared_ptr<EXChoiceList>
BVQuickEntryDetailController::choiceSetForField(int64_t field, int64_t section)
{
    return fields().choiceSet(field, section);
}

BVImageMap BVQuickEntryDetailController::iconMapForField(int64_t field, int64_t section)
{
    return fields().iconMap(field, section);
}

// Callers must have checked task_ first, since it is used here without a test. Choosing a project
// also overwrites the status and the category, and each changed row is redrawn.
void BVQuickEntryDetailController::takeProject(int64_t projectId)
{
    // A project that is gone meanwhile (its tag was still cached) changes nothing.
    const auto project = BVObjectManager::projectWithId(projectId);
    if (!project)
        return;
    task_->setProjectRef(projectId);
    reloadField(ProjectRow, 0);
    task_->setStatus(kActionable);
    reloadField(StatusRow, 0);
    task_->setCategoryRef(project->categoryRef());
    reloadField(CategoryRow, 0);
}

// Returns the subject left after parsing and applies the commands found on the way. Later steps
// win over earlier ones: with a project, a category and an assigned name in one text, the category
// is first the project's, then the typed one, and finally the waiting-for category.
QString BVQuickEntryDetailController::interpretSubjectCommands(const QString& text)
{
    if (text.isEmpty() || !task_)
        return text;
    QStringList tags;
    QString assigned;
    const QString subject = BVCommandParser::parseText(text, tags, assigned);
    if (BVCommandParser::commandFlagged(tags))
        task_->setFlagged(true);
    // Here -1 means that no priority was given, as 0 is a priority in its own right; the ids below
    // use greater than 0 instead.
    if (const int64_t priority = BVCommandParser::commandPriority(tags); priority != -1)
        task_->setPriority(priority);
    if (const QDateTime due = BVCommandParser::commandDate(tags); due.isValid()) {
        task_->setDue(due);
        reloadField(DueRow, 0);
        task_->setStatus(kActionable);
        reloadField(StatusRow, 0);
    }
    // Must come before the category command, or the project's own category would replace the one
    // typed.
    if (const int64_t project = BVCommandParser::commandProjectId(tags); project > 0)
        takeProject(project);
    if (const int64_t category = BVCommandParser::commandCategoryId(tags); category > 0) {
        task_->setCategoryRef(category);
        reloadField(CategoryRow, 0);
    }
    if (!assigned.isEmpty()) {
        task_->setAssignedToName(assigned);
        // An assigned name moves the task to the waiting-for category, whatever was set above.
        task_->setCategoryRef(BVObjectManager::categoryWaitingForId());
        reloadField(CategoryRow, 0);
    }
    return subject;
}

void BVQuickEntryDetailController::valueChangedForField(int64_t field, int64_t section,
                                                        const QVariant& value)
{
    platform::log(QStringLiteral("*** VALUE CHANGED to %1").arg(describeValue(value)));
    if (!task_)
        return;
    switch (fields().field(field, section, None)) {
    case Subject:
        task_->setName(interpretSubjectCommands(value.toString()));
        // Redrawn so that the row shows the parsed subject in place of the typed text.
        reloadField(SubjectRow, 0);
        break;
    case Project:
        takeProject(idFromValue(value));
        break;
    case Status:
        task_->setStatus(value.toLongLong());
        break;
    case Due:
        task_->setDue(value.toDateTime());
        // Any change of the date sets this status, even when the date is cleared.
        task_->setStatus(kActionable);
        reloadField(StatusRow, 0);
        break;
    case Category:
        task_->setCategoryRef(idFromValue(value));
        break;
    case Notes:
        task_->setNotes(value.toString());
        break;
    default:
        break;
    }
}

void BVQuickEntryDetailController::didInvokeOkAction()
{
    platform::log(QStringLiteral("BVQuickEntryDetailController: didInvokeOkAction"));
    // A subject made up of commands alone can leave the name empty, and it is then refused here.
    if (!task_ || task_->name().isEmpty()) {
        showErrorSheet(QStringLiteral("ErrorSubjectNotSpecifiedTitle"),
                       QStringLiteral("ErrorSubjectNotSpecifiedText"));
        return;
    }
    if (!BVObjectManager::addTask(*task_)) {
        // The entry stays as typed, so that nothing is lost.
        showErrorSheet(QStringLiteral("ErrorTaskNotAddedTitle"),
                       QStringLiteral("ErrorTaskNotAddedText"));
        return;
    }
    // Badges and model must both be told while task_ is still the task just added, before it is
    // replaced below.
    if (auto badges = BVBadgeManager::instance())
        badges->updateBadgeValuesForTask(*task_, -1, QDateTime(), -1, -1);
    if (BVOverviewModel* model = overviewModel())
        model->didInsertObject(*task_);
    // The form stays open on a fresh task, with the first field ready for typing.
    task_ = BVObjectManager::newTask();
    task_->setStatus(kInbox);
    if (detail()) {
        detail()->reloadData();
        detail()->setDefaultFirstResponder();
    }
}

void BVQuickEntryDetailController::didInvokeCancelAction()
{
    platform::log(QStringLiteral("BVQuickEntryDetailController: didInvokeCancelAction"));
    // Closing is left to the base class; the task is not reset here.
    BVDetailController::didInvokeCancelAction();
}
