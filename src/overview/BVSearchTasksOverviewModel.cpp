// BVSearchTasksOverviewModel: one section of search results.
#include "overview/BVSearchTasksOverviewModel.h"

#include "model/BVObjectManager.h"
#include "model/BVTaskList.h"
#include "values/EXLocalizable.h"

#include <QTimer>

#include <utility>

// Runs a search in two steps. A reload first asks for at most kFirstResultRows rows and, if more
// remain, starts a single-shot timer. When it fires, the full results are requested in the
// background and handed over through allResults_ to a second reload. Each reload stops the timer
// and raises reloads_, which makes older background results stale.
BVSearchTasksOverviewModel::BVSearchTasksOverviewModel() : completion_(std::make_unique<QTimer>())
{
    completion_->setSingleShot(true);
    completion_->setInterval(kCompletionDelayMs);
    QObject::connect(completion_.get(), &QTimer::timeout, completion_.get(),
                     [this] { completeSearchResultsInBackground(); });
}

// Defined here, where QTimer is a complete type, as the unique_ptr needs for deleting it.
BVSearchTasksOverviewModel::~BVSearchTasksOverviewModel() = default;

QString BVSearchTasksOverviewModel::title()
{
    return EXLocalizable::localize(QStringLiteral("Search"));
}

void BVSearchTasksOverviewModel::completeSearchResults()
{
    if (resultsComplete_)
        return;
    // The flag is up just for this reload, so the next typed search is limited to the first rows
    // again.
    loadingAllResults_ = true;
    reloadData();
    loadingAllResults_ = false;
}

void BVSearchTasksOverviewModel::completeSearchResultsInBackground()
{
    if (resultsComplete_)
        return;
    const auto finish = [this, alive = std::weak_ptr<bool>(alive_), reload = reloads_,
                         text = searchString_, category = searchCategory_](
                            std::optional<BVTaskList> rows) {
        // The alive_ test comes first: once the model is destroyed, the members read after it no
        // longer exist.
        if (!alive.lock() || reload != reloads_ || text != searchString_
            || category != searchCategory_ || resultsComplete_)
            return;
        // Without rows a change came while they were read: they are read here instead.
        allResults_ = std::move(rows);
        completeSearchResults();
    };
    // When no background read is started, the rest is loaded here at once.
    if (!BVObjectManager::allTasksMatchingInBackground(searchString_, searchCategory_, finish))
        completeSearchResults();
}

bool BVSearchTasksOverviewModel::reloadTaskLists()
{
    removeAllObjectLists();
    completion_->stop();
    ++reloads_;
    bool complete = true;
    // Taking the rows empties allResults_, so they serve one reload and cannot turn up under a
    // later search.
    std::optional<BVTaskList> allResults = std::exchange(allResults_, std::nullopt);
    auto list = std::make_shared<BVTaskList>();
    if (loadingAllResults_ && allResults)
        *list = std::move(*allResults);
    else if (!searchString_.isEmpty())
        *list = BVObjectManager::tasksMatching(searchString_, searchCategory_,
                                               loadingAllResults_ ? -1 : kFirstResultRows,
                                               &complete);
    // Stays true for an empty text or rows handed over. If 100 of 250 matches were loaded, it is
    // false and the timer starts.
    resultsComplete_ = complete;
    if (!complete)
        completion_->start();
    list->setSortOrder(BVTaskList::DueDateUndatedLast);
    addObjectList(list);
    return true;
}
