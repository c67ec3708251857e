// BVSearchTasksOverviewController: the search bar drives the results.
#include "overview/BVSearchTasksOverviewController.h"

#include "overview/BVApplicationDelegate.h"
#include "overview/BVOverview.h"
#include "overview/BVSearchTasksOverviewModel.h"

#include "core/Log.h"
#include "model/BVObjectManager.h"
#include "values/EXLocalizable.h"


// Connects the search bar to the search model. A search stores the text and category in the model
// and then reloads it, since the reload reads both; clearing does the same with a null text. The
// bar opens after the inherited appearance handling and is hidden again when the tool goes away.
std::shared_ptr<BVOverviewModel> BVSearchTasksOverviewController::createOverviewModel()
{
    return std::make_shared<BVSearchTasksOverviewModel>();
}

BVSearchTasksOverviewModel* BVSearchTasksOverviewController::searchTasksModel() const
{
    // The cast of a missing model, or of one of another type, gives null, so callers test the
    // result.
    return dynamic_cast<BVSearchTasksOverviewModel*>(overviewModel().get());
}

void BVSearchTasksOverviewController::overviewDidLoad()
{
    BVBaseTasksOverviewController::overviewDidLoad();
    if (overview())
        overview()->setOverviewSearchTitle(EXLocalizable::localize(QStringLiteral("FindInAllTasks")));
}

void BVSearchTasksOverviewController::overviewDidAppear()
{
    BVBaseTasksOverviewController::overviewDidAppear();
    BVOverview* view = overview();
    if (!view)
        return;
    // The bar opens at once, while the costlier preparation waits until after the next paint.
    view->showOverviewSearchBar();
    // Once the screen is drawn, before a person types: the first key then only searches, and
    // shows its rows in cells built meanwhile.
    view->performAfterNextPaint([view] {
        BVObjectManager::prepareSearch();
        view->prepareOverviewRowsAhead();
    });
}

void BVSearchTasksOverviewController::overviewWillDisappear()
{
    BVBaseTasksOverviewController::overviewWillDisappear();
    if (overview())
        overview()->hideOverviewSearchBar();
}

void BVSearchTasksOverviewController::overviewDidSearchForString(const QString& text)
{
    platform::log(QStringLiteral("SEARCH"));
    BVSearchTasksOverviewModel* model = searchTasksModel();
    if (!model)
        return;
    // Text and category must both be in place before the reload, or the query would run with the
    // previous values.
    model->setSearchString(text);
    model->setSearchCategory(searchCategory());
    model->reloadDataDroppingPlaceholder();
}

void BVSearchTasksOverviewController::overviewDidClearSearch()
{
    BVSearchTasksOverviewModel* model = searchTasksModel();
    if (!model)
        return;
    // A null text counts as empty, so the reload shows an empty list without a query. The category
    // stays as it was for the next search.
    model->setSearchString(QString());
    model->reloadDataDroppingPlaceholder();
}

void BVSearchTasksOverviewController::overviewDidExitSearch()
{
    if (BVApplicationDelegate* application = BVApplicationDelegate::instance())
        application->switchToPreviouslyActiveTool();
}
