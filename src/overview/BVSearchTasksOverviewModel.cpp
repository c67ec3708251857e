// BVSearchTasksOverviewModel: one section of search results.
#include "overview/BVSearchTasksOverviewModel.h"

#include "model/BVObjectManager.h"
#include "model/BVTaskList.h"
#include "values/EXLocalizable.h"

#include <QTimer>

BVSearchTasksOverviewModel::BVSearchTasksOverviewModel() : completion_(std::make_unique<QTimer>())
{
    completion_->setSingleShot(true);
    completion_->setInterval(kCompletionDelayMs);
    QObject::connect(completion_.get(), &QTimer::timeout, completion_.get(),
                     [this] { completeSearchResults(); });
}

BVSearchTasksOverviewModel::~BVSearchTasksOverviewModel() = default;

QString BVSearchTasksOverviewModel::title()
{
    return EXLocalizable::localize(QStringLiteral("Search"));
}

void BVSearchTasksOverviewModel::completeSearchResults()
{
    if (resultsComplete_)
        return;
    loadingAllResults_ = true;
    reloadData();
    loadingAllResults_ = false;
}

bool BVSearchTasksOverviewModel::reloadTaskLists()
{
    removeAllObjectLists();
    completion_->stop();
    bool complete = true;
    auto list = std::make_shared<BVTaskList>(
        searchString_.isEmpty()
            ? BVTaskList()
            : BVObjectManager::tasksMatching(searchString_, searchCategory_,
                                             loadingAllResults_ ? -1 : kFirstResultRows,
                                             &complete));
    resultsComplete_ = complete;
    if (!complete)
        completion_->start();
    list->setSortOrder(BVTaskList::DueDateUndatedLast);
    addObjectList(list);
    return true;
}
