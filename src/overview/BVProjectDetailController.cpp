// BVProjectDetailController: the project form's fields, edits and OK.
#include "overview/BVProjectDetailController.h"

#include "overview/BVDetail.h"
#include "overview/BVFormFields.h"
#include "overview/BVOverviewModel.h"

#include "core/Log.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "values/EXLocalizable.h"

namespace {

// Maps positions in a sectioned form to the values of one project and writes edits back into that
// object. A single table ties each position to a field, and reading, editing and choice lists all
// go through it. In info mode each edit is saved at once; otherwise edits stay in the object until
// OK validates and stores it. After a successful store the navigation model hears of the change
// first, then the delegate.
const QString kKind = QStringLiteral("Project");
const QString kMiscellaneous = QStringLiteral("Miscellaneous");

enum Field { Name, Status, Priority, Due, Tag, Category, Notes, None };

const BVFormFields<Field>& fields()
{
    // Each inner list is one section, and a row's place in it is its field number: section 1,
    // field 1 is Due. The number of lists must match countSections, which returns 3.
    static const BVFormFields<Field> table {
        {{Name, "Name", BVEditorText},
         {Status, "Status", BVEditorPopUpChoice, BVFormChoice::ProjectStatus}},
        {{Priority, "Priority", BVEditorPopUpChoice, BVFormChoice::Priority},
         {Due, "Due", BVEditorDate},
         {Tag, "Tag", BVEditorText}},
        {{Category, "Category", BVEditorPopUpChoice, BVFormChoice::Category},
         {Notes, "Notes", BVEditorMultiLineText}},
    };
    return table;
}

// A position outside the table yields None, which the switches below treat as no field.
Field fieldAt(int64_t field, int64_t section)
{
    return fields().field(field, section, None);
}

} // namespace

QString BVProjectDetailController::title()
{
    // An id of 0 marks a project that is not stored yet, so the title is that of the add form.
    return EXLocalizable::localize(project_ && project_->oid() != 0
                                       ? QStringLiteral("ProjectDetail")
                                       : QStringLiteral("AddProject"));
}

int64_t BVProjectDetailController::countFields(int64_t section)
{
    return fields().countFields(section);
}

QString BVProjectDetailController::nameForField(int64_t field, int64_t section)
{
    return fields().label(field, section);
}

QVariant BVProjectDetailController::valueForField(int64_t field, int64_t section)
{
    if (!project_)
        return QVariant();
    switch (fieldAt(field, section)) {
    case Name:
        return EXLocalizable::localizeName(project_->name());
    case Status:
        return qint64(project_->status());
    case Priority:
        return qint64(project_->priority());
    case Due:
        // An unset date goes out as an empty variant instead of an invalid date.
        return project_->due().isValid() ? QVariant(project_->due()) : QVariant();
    case Tag:
        return project_->tag();
    case Category:
        return idValue(project_->categoryRef());
    case Notes:
        return project_->notes();
    case None:
        break;
    }
    return QVariant();
}

bool BVProjectDetailController::fieldIsEditable(int64_t field, int64_t section)
{
    // Only Status on a project of type 0 is locked; without a project every field counts as
    // editable.
    return fieldAt(field, section) != Status || !project_ || project_->type() != 0;
}

int32_t BVProjectDetailController::editorTypeForField(int64_t field, int64_t section)
{
    return fields().editor(field, section);
}

std::shared_ptr<EXChoiceList>
BVProjectDetailController::choiceSetForField(int64_t field, int64_t section)
{
    return fields().choiceSet(field, section);
}

BVImageMap BVProjectDetailController::iconMapForField(int64_t field, int64_t section)
{
    return fields().iconMap(field, section);
}

void BVProjectDetailController::valueChangedForField(int64_t field, int64_t section,
                                                     const QVariant& value)
{
    if (!project_)
        return;
    switch (fieldAt(field, section)) {
    case Name: {
        platform::log(QStringLiteral("   SET NAME"));
        const QString name = value.toString();
        // The form shows the name localized, so the localized word coming back is turned into the
        // fixed key again. Otherwise the stored name would depend on the language in use.
        project_->setName(name == EXLocalizable::localize(kMiscellaneous) ? kMiscellaneous : name);
        break;
    }
    case Status:
        project_->setStatus(value.toLongLong());
        break;
    case Priority:
        project_->setPriority(value.toLongLong());
        break;
    case Due:
        project_->setDue(value.toDateTime());
        break;
    case Tag:
        project_->setTag(value.toString());
        break;
    case Category:
        project_->setCategoryRef(idFromValue(value));
        break;
    case Notes:
        project_->setNotes(value.toString());
        break;
    case None:
        // Leaves at once, so that an unknown position does not trigger a save.
        return;
    }
    if (!infoMode_)
        return;
    saveInfoEditedProject(project_, QStringLiteral("WARNING: Could not save info-edited project"),
                          kKind);
}

void BVProjectDetailController::didInvokeOkAction()
{
    platform::log(QStringLiteral("BVProjectDetailController: okActionInvoked"));
    if (!project_)
        return;
    const bool unique = BVObjectManager::isNameOfProjectUnique(*project_);
    if (!validateName(project_->name(), unique, kKind))
        return;
    // Noted before the write, because the same answer later chooses between the update and the
    // insert event, and an add may change the id.
    const bool stored = project_->oid() != 0;
    if (!(stored ? BVObjectManager::saveProject(*project_)
                 : BVObjectManager::addProject(*project_))) {
        // Uniqueness is asked again after the failure, so the sheet goes by the names as they are
        // now and not by the earlier check.
        showSaveFailedSheet(BVObjectManager::isNameOfProjectUnique(*project_), kKind);
        return;
    }
    BVOverviewModel* model = navigationModel();
    if (detail())
        detail()->close();
    // The controller lets go of the project before anyone is told, while the local pointer keeps
    // it alive for the model and the delegate.
    const auto project = std::exchange(project_, nullptr);
    if (model) {
        if (stored)
            model->didUpdateObject(*project);
        else
            model->didInsertObject(*project);
    }
    if (delegate_)
        delegate_->didAddProject(*this, project);
}

void BVProjectDetailController::didInvokeCancelAction()
{
    platform::log(QStringLiteral("BVProjectDetailController: cancelActionInvoked"));
    BVDetailController::didInvokeCancelAction();
    project_.reset();
}
