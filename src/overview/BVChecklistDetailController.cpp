// BVChecklistDetailController: the checklist form and the choice of its items.
#include "overview/BVChecklistDetailController.h"

#include "overview/BVApplicationDelegate.h"
#include "overview/BVBrivantaOverviewController.h"
#include "overview/BVBrivantaTools.h"
#include "overview/BVDetail.h"
#include "overview/BVOverview.h"
#include "overview/BVTasksOverviewModel.h"
#include "overview/BVToolManager.h"

#include "core/Log.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "values/EXLocalizable.h"

#include <algorithm>

namespace {

// Runs a form with a single name field that turns chosen tasks into a checklist, or renames a
// stored one. The typed name goes into the project object at once; info mode saves it right away,
// otherwise OK validates and writes it. For a new checklist, OK gathers the tasks from the
// overview that opened the form. After a successful write it closes the form, then updates the
// navigation model and the application's menu items.
const QString kKind = QStringLiteral("Checklist");

bool isNameField(int64_t field, int64_t section)
{
    return field == 0 && section == 0;
}

} // namespace

QString BVChecklistDetailController::title()
{
    return EXLocalizable::localize(QStringLiteral("SaveAsChecklist"));
}

QString BVChecklistDetailController::nameForField(int64_t field, int64_t section)
{
    return isNameField(field, section) ? EXLocalizable::localize(QStringLiteral("Name"))
                                       : QString();
}

QVariant BVChecklistDetailController::valueForField(int64_t field, int64_t section)
{
    if (!project_ || !isNameField(field, section))
        return QVariant();
    // The name is localized for display, while an edit stores the text as it was typed.
    return EXLocalizable::localizeName(project_->name());
}

int32_t BVChecklistDetailController::editorTypeForField(int64_t field, int64_t section)
{
    return isNameField(field, section) ? BVEditorText : 0;
}

void BVChecklistDetailController::valueChangedForField(int64_t field, int64_t section,
                                                       const QVariant& value)
{
    if (!project_ || !isNameField(field, section))
        return;
    project_->setName(value.toString());
    if (!infoMode_)
        return;
    // Takes project_ by reference and may replace it with the stored project when the write fails.
    saveInfoEditedProject(project_, QStringLiteral("WARNING: Could not save info-edited checklist"),
                          kKind);
}

void BVChecklistDetailController::didInvokeOkAction()
{
    if (!project_)
        return;
    if (!validateName(project_->name(), BVObjectManager::isNameOfProjectUnique(*project_),
                      kKind))
        return;
    // An oid of 0 means not stored yet. Noted before the write, since the notifications below need
    // to know which case it was.
    const bool stored = project_->oid() != 0;
    bool written = false;
    if (stored) {
        written = BVObjectManager::saveProject(*project_);
    } else {
        // The items: the selected rows, or with none selected in the Projects or Categories
        // tool, every row its filter shows; in row order.
        std::vector<std::shared_ptr<BVTask>> items;
        // Without a controller, a view or a tasks model the items stay empty, and the checklist is
        // added without tasks.
        BVBrivantaOverviewController* controller = owningController();
        BVOverview* view = controller ? controller->overview() : nullptr;
        auto* tasks = controller
            ? dynamic_cast<BVTasksOverviewModel*>(controller->overviewModel().get())
            : nullptr;
        if (view && tasks) {
            QSet<BVIndexPath> chosen;
            const QString tool = BVToolManager::activeToolIdentifier();
            // A selection wins in every tool. With nothing selected, only the two tools named
            // below fall back to their filtered rows; elsewhere the set stays empty.
            if (view->selectedOverviewRow())
                chosen = view->allSelectedOverviewRows();
            else if (tool == BVBrivantaTools::projectsIdentifier()
                     || tool == BVBrivantaTools::categoriesIdentifier())
                chosen = view->indexPathsOfFilteredOverviewRows();
            // A QSet has no defined order, so the paths are sorted to give the copies the order of
            // the rows: rows 2, 0 and 1 are passed on as 0, 1, 2.
            QList<BVIndexPath> paths(chosen.begin(), chosen.end());
            std::sort(paths.begin(), paths.end());
            items = tasks->tasksForIndexPaths(paths);
            // The inline-insert row holds no stored task.
            std::erase_if(items, [](const auto& task) { return task->oid() == 0; });
        }
        // Only the new checklist gets task items; saving a stored one above writes the project
        // alone.
        written = BVObjectManager::addChecklistCopyingTasks(project_.get(), items);
    }
    if (!written) {
        // On failure project_ is kept, so the user can change the name and press OK again.
        showSaveFailedSheet(BVObjectManager::isNameOfProjectUnique(*project_), kKind);
        return;
    }
    // Must be read before the close, because navigationModel() reaches the model through the
    // detail.
    BVOverviewModel* model = navigationModel();
    if (detail())
        detail()->close();
    // Emptying project_ makes a further OK do nothing; the local pointer keeps the checklist alive
    // for the notifications.
    const auto checklist = std::exchange(project_, nullptr);
    if (model) {
        if (stored)
            model->didUpdateObject(*checklist);
        else
            model->didInsertObject(*checklist);
    }
    // Outside the check for a model, so the menu is updated even when there is no navigation
    // model.
    if (BVApplicationDelegate* application = BVApplicationDelegate::instance()) {
        if (stored)
            application->cacheMenuItemForUpdatedChecklist(*checklist);
        else
            application->cacheMenuItemForInsertedChecklist(*checklist);
    }
}

void BVChecklistDetailController::didInvokeCancelAction()
{
    // The form closes while project_ is still set, and only then is the reference dropped.
    BVDetailController::didInvokeCancelAction();
    project_.reset();
}
