// BVArchiveTasksOverviewController: scopes, the project filter and the project's status.
#include "overview/BVArchiveTasksOverviewController.h"

#include "overview/BVArchiveTasksOverviewModel.h"
#include "overview/BVOverview.h"
#include "overview/BVOverviewTaskCell.h"

#include "model/BVIndicatorManager.h"
#include "model/BVObjectManager.h"
#include "values/BVImageManager.h"

#include <QVariant>

// archiveTasksModel() relies on this concrete type; with another model its cast would give null
// and the handlers below would do nothing.
std::shared_ptr<BVOverviewModel> BVArchiveTasksOverviewController::createOverviewModel()
{
    return std::make_shared<BVArchiveTasksOverviewModel>();
}

BVArchiveTasksOverviewModel* BVArchiveTasksOverviewController::archiveTasksModel() const
{
    // Null when there is no model yet or it is of another type, so callers test the result.
    return dynamic_cast<BVArchiveTasksOverviewModel*>(overviewModel().get());
}

std::shared_ptr<EXChoiceList> BVArchiveTasksOverviewController::projectFilterChoiceList() const
{
    return BVObjectManager::allProjectsFilterChoiceList();
}

void BVArchiveTasksOverviewController::overviewDidLoad()
{
    BVStatusTasksOverviewController::overviewDidLoad();
    if (!overview())
        return;
    BVImageManager* images = BVImageManager::instance();
    QList<QVariant> scopes;
    BVImageMap highlighted;
    // The order matters: the position of an icon is the scope index that overviewDidSelectScope()
    // passes on as the view type, so the trash icon is view type 2.
    for (const char* name : {"icon-completed-t", "icon-cancelled-t", "icon-trash-t"}) {
        const QString image = QString::fromLatin1(name);
        // Without an image manager a null image is still added, which keeps both lists at three
        // entries with matching positions.
        scopes.append(QVariant::fromValue(
            images ? images->tintedImageWithName(image, QStringLiteral("TintDefault")) : nullptr));
        highlighted.append(images ? images->tintedImageWithName(image,
                                                                QStringLiteral("TintInverted"))
                                  : nullptr);
    }
    overview()->setOverviewScopeLabel(QStringLiteral(""));
    overview()->setOverviewScopeValues(scopes);
    overview()->setOverviewHighlightedIconsForScopeValues(highlighted);
}

void BVArchiveTasksOverviewController::configureOverviewCell(BVOverviewCell* cell,
                                                             const BVIndexPath& path)
{
    // Cells of other kinds skip this and get the base configuration only.
    if (auto* taskCell = dynamic_cast<BVOverviewTaskCell*>(cell))
        taskCell->setShowStatusChanged(true);
    BVStatusTasksOverviewController::configureOverviewCell(cell, path);
}

void BVArchiveTasksOverviewController::didReloadDataForModel(BVOverviewModel& model)
{
    BVStatusTasksOverviewController::didReloadDataForModel(model);
    BVArchiveTasksOverviewModel* archive = archiveTasksModel();
    // Ignores reloads of other models. It also covers a null `archive`, since the address of
    // `model` is not null, so the use of `archive` below needs no further test.
    if (&model != archive || !overview())
        return;
    overview()->setOverviewFilterDefaultIcon(
        BVIndicatorManager::smallIconIndicatorProjectMiscellaneous());
    setOverviewProjectTitleAndStatus(archive->project());
}

void BVArchiveTasksOverviewController::overviewDidSelectScope(int64_t index)
{
    BVArchiveTasksOverviewModel* model = archiveTasksModel();
    if (!model)
        return;
    // Set before the reload, which then fills the list for the newly chosen scope.
    model->setViewType(int32_t(index));
    model->reloadDataDroppingPlaceholder();
}

void BVArchiveTasksOverviewController::overviewStatusIconSelected()
{
    // The answer to the question comes back through confirmationSheet().
    if (BVArchiveTasksOverviewModel* model = archiveTasksModel())
        advanceOverviewProjectStatusWithConfirmation(model->project());
}

void BVArchiveTasksOverviewController::confirmationSheet(int64_t sheetId, int64_t button)
{
    // Sheets other than the one for completing a project belong to the base class.
    if (sheetId != BVSheetCompleteProject) {
        BVStatusTasksOverviewController::confirmationSheet(sheetId, button);
        return;
    }
    // The model is fetched again, and its project is the one current when the answer arrives, not
    // one remembered from the click.
    if (BVArchiveTasksOverviewModel* model = archiveTasksModel())
        handleAdvanceOverviewProjectStatusConfirmation(model->project(), button);
}
