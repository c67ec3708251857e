// BVTasksTodayOverviewController: the scope switch over the Today model.
#include "overview/BVTasksTodayOverviewController.h"

#include "overview/BVOverview.h"
#include "overview/BVTodayTasksOverviewModel.h"

#include "values/EXLocalizable.h"

// Switches the Today model between its Focus and All contents. The controller's showAll_ flag
// decides, and the model receives its opposite as the focused flag, both when the view appears and
// when a scope button is pressed.
std::shared_ptr<BVOverviewModel> BVTasksTodayOverviewController::createOverviewModel()
{
    return std::make_shared<BVTodayTasksOverviewModel>();
}

BVTodayTasksOverviewModel* BVTasksTodayOverviewController::todayTasksModel() const
{
    // Also null when a subclass creates another kind of model; the callers here then skip the
    // model steps.
    return dynamic_cast<BVTodayTasksOverviewModel*>(overviewModel().get());
}

void BVTasksTodayOverviewController::overviewDidLoad()
{
    BVBaseTasksOverviewController::overviewDidLoad();
    if (!configureShowAllScoping_ || !overview())
        return;
    overview()->setOverviewScopeLabel(QStringLiteral(""));
    overview()->setOverviewScopeValues({EXLocalizable::localize(QStringLiteral("Focus")),
                                        EXLocalizable::localize(QStringLiteral("All"))});
}

void BVTasksTodayOverviewController::overviewWillAppear()
{
    if (BVTodayTasksOverviewModel* model = todayTasksModel())
        model->setFocused(!showAll_);
    BVBaseTasksOverviewController::overviewWillAppear();
}

void BVTasksTodayOverviewController::overviewDidSelectScope(int64_t)
{
    // The index is ignored, so pressing the button of the current scope flips too. Without a model
    // the flag still changes and is handed over at the next appearance.
    showAll_ = !showAll_;
    if (BVTodayTasksOverviewModel* model = todayTasksModel()) {
        model->setFocused(!showAll_);
        model->reloadDataDroppingPlaceholder();
    }
}
