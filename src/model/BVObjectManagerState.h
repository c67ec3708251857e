// The process-wide state of BVObjectManager (main thread), shared by its source files only.
#pragma once

#include "model/BVCategoryList.h"
#include "model/BVObjectManager.h"
#include "model/BVProjectList.h"
#include "values/EXChoiceList.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QDateTime>

namespace BVObjectManagerState {

// Lists read ahead on other threads for the main thread to take (BVObjectManager::
// readTodayListsAhead), each on a thread of its own (State::listReaders). A reading files its
// list under `mutex` when done; each list is taken once. A list asked for while its reading is
// under way is waited for (the reading is ahead of a new one); one whose reading has not begun is
// read by the asker, and that reading then does not run; nor does one dropped before it began.
struct ListsAhead {
    // A task list by its statement and bounds: the due tasks between two times (ms since the
    // epoch), or each project's first next tasks (the count, 0).
    enum class Kind { Due, NextPerProject };
    using Key = std::tuple<Kind, qint64, qint64>;
    enum class Step { Queued, Reading, Done };

    // Set before the readings start, then read by the main thread only.
    std::vector<Key> keys;
    // Main thread only: a list's length answered a count before the list was taken.
    bool lengthAnswered = false;
    uint64_t epoch = 0; // the cacheEpoch when the readings began
    std::mutex mutex;
    std::condition_variable stepped;
    std::map<Key, Step> steps; // under `mutex`; every key's, set before the readings start
    std::map<Key, BVTask::IdList> lists; // under `mutex`: the lists filed so far
};

// Values read at start on a thread of their own, by key (the sidebar's counts by status:
// BVObjectManager::countSidebarTasksAhead; the project choice sets: readProjectChoiceSetsAhead).
// Each is answered once; a reading that has not begun when its value is asked for is dropped (the
// main thread reads itself rather than wait for a thread a busy machine may not run soon), one
// under way is waited for.
template<typename Value>
struct ReadAhead {
    enum class Step { Queued, Reading, Read, Failed, Done };
    struct Entry {
        Step step = Step::Queued;
        Value value {};
    };
    uint64_t epoch = 0; // the cacheEpoch when the readings began
    std::mutex mutex;
    std::condition_variable stepped;
    std::map<int64_t, Entry> entries; // by key, under `mutex`; set before the readings start
};

// projectChoiceSet and the three sets built with it (read ahead under key 0), or
// categoryChoiceSet (under key 1, by the same reading).
struct ProjectChoiceSets {
    std::shared_ptr<EXChoiceList> projects;
    std::shared_ptr<EXChoiceList> filter;
    std::shared_ptr<EXChoiceList> all;
    std::shared_ptr<EXChoiceList> allFilter;
    std::shared_ptr<EXChoiceList> categories;
};

struct State {
    std::shared_ptr<EXBroker> broker;
    int64_t waitingForId = 0;
    int64_t toDosId = 0;
    int64_t miscellaneousId = 0;
    int64_t inboxCount = -1;
    int64_t scratchCount = -1;
    int64_t somedayCount = -1;
    int64_t trashCount = -1;
    std::optional<BVProjectList> projectsAndNextTasks;
    std::optional<BVCategoryList> categoriesAndNextTasks;
    // Moves on at every clearing of the task, project or category caches and every new broker,
    // so that lists read elsewhere before it moved are not kept.
    uint64_t cacheEpoch = 0;
    // The tasks of the last batch a list loaded ahead of its rows, by id: each is handed out once
    // (no two callers share an object), and none once cacheEpoch moved past loadedAheadEpoch.
    std::unordered_map<int64_t, std::shared_ptr<BVTask>> loadedAhead;
    uint64_t loadedAheadEpoch = 0;
    // Tasks loaded before their rows asked for them (a month read on another thread, or the
    // tasks a screen loaded to sort its rows), by id: each is handed out once by taskWithId or
    // tasksWithIds, and none once cacheEpoch moved past tasksAheadEpoch.
    std::unordered_map<int64_t, std::shared_ptr<BVTask>> tasksAhead;
    uint64_t tasksAheadEpoch = 0;
    // Lists of tasks by status read ahead on another thread, by status: each is handed out once,
    // and none once cacheEpoch moved past statusListsReadAheadEpoch.
    std::unordered_map<int64_t, std::vector<int64_t>> statusListsReadAhead;
    // allNextTasks read ahead the same way, under the same epoch.
    std::optional<std::vector<int64_t>> allNextReadAhead;
    // Lists of my due tasks read ahead the same way, by their bounds (ms since the epoch).
    std::map<std::pair<qint64, qint64>, std::vector<int64_t>> dueListsReadAhead;
    uint64_t statusListsReadAheadEpoch = 0;
    // Today's first lists read at start; of no use once cacheEpoch moved past its epoch.
    std::shared_ptr<ListsAhead> listsAhead;
    // The threads reading them (and any earlier call's), joined by endListReadings, the next
    // readTodayListsAhead, and at the latest when this state goes.
    std::vector<std::jthread> listReaders;
    // The sidebar's counts and the project choice sets read at start.
    std::shared_ptr<ReadAhead<int64_t>> countsAhead;
    std::shared_ptr<ReadAhead<ProjectChoiceSets>> projectChoiceSetsAhead;
    // The same for the categories of a category list.
    std::unordered_map<int64_t, std::shared_ptr<BVCategory>> categoriesLoadedAhead;
    uint64_t categoriesLoadedAheadEpoch = 0;
    std::shared_ptr<EXChoiceList> categoryChoiceSet;
    std::shared_ptr<EXChoiceList> projectChoiceSet;
    std::shared_ptr<EXChoiceList> allProjectsChoiceSet;
    std::shared_ptr<EXChoiceList> projectFilterChoiceSet;
    std::shared_ptr<EXChoiceList> allProjectsFilterChoiceList;
    std::optional<BVObjectManager::TagPrefixes> categoryTagPrefixes;
    std::optional<BVObjectManager::TagPrefixes> projectTagPrefixes;
    // Live DueTodayCountedOnce scopes, and the count they share (with the end of today it is for).
    int dueTodayScopes = 0;
    std::optional<std::pair<QDateTime, int64_t>> dueTodayShared;
    // The length of myDueTodayTasks' list when it was taken from the reading ahead, with the
    // cacheEpoch then and the end of today it ran to: the next dueTodayCount for that day answers
    // it once, while the epoch has not moved.
    struct DueTodayLength {
        uint64_t epoch = 0;
        QDateTime end;
        int64_t length = 0;
    };
    std::optional<DueTodayLength> dueTodayLengthTaken;
    // Up to this many matches a search sorts them; beyond, it walks every task in order.
    int64_t searchSortedMatchesLimit = 4000;
};

State& state();
// The count of tasks with `status` read ahead (see ReadAhead), taken; none when there is none
// to take (the caller reads the database). Waits while its reading is under way.
std::optional<int64_t> takeCountAhead(int64_t status);
// The same for the project choice sets.
std::optional<ProjectChoiceSets> takeProjectChoiceSetsAhead();
// The same for the category choice set.
std::optional<std::shared_ptr<EXChoiceList>> takeCategoryChoiceSetAhead();
// Drops the values and lists read ahead: the readings not yet begun do not run.
void dropReadsAhead();
// Drops the lists read ahead and waits for the threads reading them to end (the database closes).
void endListReadings();
// The user broker; once none is installed (the database closed), one without a connection.
EXBroker& broker();

} // namespace BVObjectManagerState
