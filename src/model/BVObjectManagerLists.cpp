// BVObjectManager: the canned task lists, searches, project and category lists, choice sets and
// tag prefixes.
#include "core/Log.h"
#include "core/QtHandOff.h"
#include "core/ThreadHeap.h"
#include "model/BVCategory.h"
#include "model/BVObjectManager.h"
#include "model/BVObjectManagerState.h"
#include "model/BVPreferences.h"
#include "model/BVProject.h"
#include "storage/EXBroker.h"
#include "storage/EXReadScope.h"
#include "storage/NXSessionFactory.h"
#include "values/EXCalendar.h"
#include "values/EXChoiceListSection.h"
#include "values/EXDateFactory.h"
#include "values/EXLocalizable.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <unordered_set>
#include <utility>

using namespace BVObjectManagerState;

namespace {

// The platform's distant past and future (years 1 and 4001).
const QDateTime& distantPast()
{
    static const QDateTime date = QDateTime::fromSecsSinceEpoch(-62135596800LL, Qt::UTC);
    return date;
}

const QDateTime& distantFuture()
{
    static const QDateTime date = QDateTime::fromSecsSinceEpoch(64092211200LL, Qt::UTC);
    return date;
}

EXCalendar calendar()
{
    return EXCalendar::currentCalendar();
}

BVTaskList listOf(std::optional<BVTask::IdList> ids)
{
    return ids ? BVTaskList(std::move(*ids)) : BVTaskList();
}

using AheadKey = ListsAhead::Key;

AheadKey dueKey(const QDateTime& from, const QDateTime& to)
{
    return {ListsAhead::Kind::Due, from.toMSecsSinceEpoch(), to.toMSecsSinceEpoch()};
}

AheadKey nextPerProjectKey(int64_t count)
{
    return {ListsAhead::Kind::NextPerProject, count, 0};
}

std::optional<BVTask::IdList> readAheadList(EXBroker& broker, const AheadKey& key)
{
    const auto [kind, first, second] = key;
    if (kind == ListsAhead::Kind::NextPerProject)
        return BVTask::listMyNextPerProject(broker, first);
    return BVTask::listMyDueFromDate(broker, QDateTime::fromMSecsSinceEpoch(first, Qt::UTC),
                                     QDateTime::fromMSecsSinceEpoch(second, Qt::UTC));
}

// Drops Today's lists read ahead: the readings not yet begun do not run.
void dropListsAhead()
{
    std::shared_ptr<ListsAhead>& slot = state().listsAhead;
    if (!slot)
        return;
    {
        const std::lock_guard<std::mutex> lock(slot->mutex);
        for (auto& [key, step] : slot->steps)
            if (step == ListsAhead::Step::Queued)
                step = ListsAhead::Step::Done;
    }
    slot.reset();
}

// The reading ahead that may answer `key`: one asked for it, and no change came since it began.
std::shared_ptr<ListsAhead> aheadFor(const AheadKey& key)
{
    State& s = state();
    if (s.listsAhead && s.listsAhead->epoch != s.cacheEpoch)
        dropListsAhead();
    const auto& ahead = s.listsAhead;
    if (!ahead || std::find(ahead->keys.begin(), ahead->keys.end(), key) == ahead->keys.end())
        return nullptr;
    return ahead;
}

// The list of `key` once its reading is settled, else null (not begun, failed or taken): waits
// while the reading is under way, as it is further on than a reading begun here would be. The
// caller holds `lock` on ahead.mutex.
BVTask::IdList* settledList(ListsAhead& ahead, const AheadKey& key,
                            std::unique_lock<std::mutex>& lock)
{
    ahead.stepped.wait(lock, [&] { return ahead.steps.at(key) != ListsAhead::Step::Reading; });
    const auto it = ahead.lists.find(key);
    return it == ahead.lists.end() ? nullptr : &it->second;
}

// The list read ahead for `key`, taken: the next asking reads the database. A reading that has
// not begun is not run: the caller reads the list itself.
std::optional<BVTask::IdList> takeListAhead(const AheadKey& key)
{
    const auto ahead = aheadFor(key);
    if (!ahead)
        return std::nullopt;
    std::optional<BVTask::IdList> taken;
    {
        std::unique_lock<std::mutex> lock(ahead->mutex);
        if (BVTask::IdList* list = settledList(*ahead, key, lock)) {
            taken = std::move(*list);
            ahead->lists.erase(key);
        }
        ahead->steps.at(key) = ListsAhead::Step::Done;
    }
    auto& keys = ahead->keys;
    keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
    if (keys.empty())
        state().listsAhead.reset();
    return taken;
}

// The length of the list read ahead for `key`, left in place for the list's own asking.
std::optional<int64_t> lengthOfListAhead(const AheadKey& key)
{
    const auto ahead = aheadFor(key);
    if (!ahead)
        return std::nullopt;
    std::unique_lock<std::mutex> lock(ahead->mutex);
    const BVTask::IdList* list = settledList(*ahead, key, lock);
    if (!list)
        return std::nullopt;
    ahead->lengthAnswered = true;
    return int64_t(list->size());
}

// The bounds of a list of due tasks: from and to, both included.
using DueBounds = std::pair<QDateTime, QDateTime>;

std::pair<qint64, qint64> dueListKey(const DueBounds& bounds)
{
    return {bounds.first.toMSecsSinceEpoch(), bounds.second.toMSecsSinceEpoch()};
}

DueBounds dueUpToTodayBounds()
{
    return {distantPast(), EXDateFactory::endOfToday(calendar())};
}

DueBounds dueTomorrowBounds()
{
    return {EXDateFactory::startOfTomorrow(calendar()), EXDateFactory::endOfTomorrow(calendar())};
}

DueBounds dueAfterTomorrowBounds()
{
    return {EXDateFactory::endOfTomorrow(calendar()), distantFuture()};
}

// The days from `from` to `to`, both whole.
DueBounds dueFromBounds(const QDateTime& from, const QDateTime& to)
{
    return {EXDateFactory::endOfDate(from, calendar()), EXDateFactory::endOfDate(to, calendar())};
}

// The key of myDueTodayTasks' list read ahead, for the day it is now.
AheadKey dueUpToTodayKey()
{
    const auto [from, to] = dueUpToTodayBounds();
    return dueKey(from, to);
}

BVTaskList myDue(const DueBounds& bounds)
{
    const auto& [from, to] = bounds;
    const AheadKey key = dueKey(from, to);
    const auto ahead = aheadFor(key);
    const bool counted = ahead && ahead->lengthAnswered;
    if (auto ids = takeListAhead(key)) {
        // Today's count is this list's length (the same statement and bounds): kept for the
        // count the start shows beside the list, unless that was answered from it already.
        if (!counted && from == distantPast() && to == dueUpToTodayBounds().second)
            state().dueTodayLengthTaken = {state().cacheEpoch, to, int64_t(ids->size())};
        return BVTaskList(std::move(*ids));
    }
    State& s = state();
    if (s.statusListsReadAheadEpoch == s.cacheEpoch) {
        const auto ahead = s.dueListsReadAhead.find(dueListKey(bounds));
        if (ahead != s.dueListsReadAhead.end()) {
            BVTaskList list(std::move(ahead->second));
            s.dueListsReadAhead.erase(ahead);
            return list;
        }
    }
    return listOf(BVTask::listMyDueFromDate(broker(), from, to));
}

BVTaskList dueInProject(int64_t projectId, const QDateTime& from, const QDateTime& to)
{
    return listOf(BVTask::listDueWithProject(broker(), projectId, from, to));
}

BVTaskList dueInCategory(int64_t categoryId, const QDateTime& from, const QDateTime& to)
{
    return listOf(BVTask::listDueWithCategory(broker(), categoryId, from, to));
}

QDateTime endOfShownDueDays()
{
    return EXDateFactory::endOfNextDays(BVPreferences::daysForShowDue(), calendar());
}

// The projects and categories one build of the project choice sets reads, each loaded once: the
// sets name every project up to four times and each project's category beside it, and every
// load outside a transaction takes and releases the database's lock on its own.
class ProjectLoads {
public:
    // Over the user broker, on the main thread.
    ProjectLoads() : ProjectLoads(broker(), [] { return BVObjectManager::categoryToDosId(); }) { }
    // Over `broker`; `toDosId` answers the To Dos category's id when a project needs it.
    ProjectLoads(EXBroker& broker, std::function<int64_t()> toDosId)
        : broker_(broker), toDosId_(std::move(toDosId))
    {
    }

    // Loads the projects of `ids` not loaded yet, and their categories, a hundred to a
    // statement. What a failed bulk load leaves out is loaded one by one when asked for.
    void preload(const std::vector<int64_t>& ids)
    {
        std::vector<int64_t> categoryIds;
        for (const auto& object :
             loadMissing(broker_, projects_, BVProject::projectDescriptor(), ids))
            if (const auto* project = dynamic_cast<const BVProject*>(object.get()))
                if (project->categoryRef() != 0)
                    categoryIds.push_back(project->categoryRef());
        loadMissing(broker_, categories_, BVCategory::categoryDescriptor(), categoryIds);
    }

    std::shared_ptr<BVProject> project(int64_t oid)
    {
        auto [it, added] = projects_.try_emplace(oid);
        if (added)
            it->second = BVProject::loadProject(broker_, oid);
        return it->second;
    }

    // A project of type 0 without a category of its own shows the Miscellaneous icon (31); other
    // projects show their category's indicator, or `missing` when it cannot be loaded.
    int64_t iconIndex(const BVProject& project, int64_t missing)
    {
        const int64_t categoryId = project.categoryRef();
        std::shared_ptr<BVCategory> category;
        if (categoryId != 0) {
            auto [it, added] = categories_.try_emplace(categoryId);
            if (added)
                it->second = BVCategory::loadCategory(broker_, categoryId);
            category = it->second;
        }
        if (project.type() == BVProject::TypeMiscellaneous
            && (!category || category->oid() == toDosId()))
            return 31;
        return category ? category->indicator() : missing;
    }

private:
    // Bulk-loads the ids of `ids` missing from `loaded` and files them there (null where no row
    // exists, as a single load answers); the objects loaded, in no particular order.
    template<typename T>
    static EXObjectList
    loadMissing(EXBroker& broker, std::map<int64_t, std::shared_ptr<T>>& loaded,
                const EXPersistentObjectDescriptor& descriptor, const std::vector<int64_t>& ids)
    {
        std::vector<int64_t> missing;
        std::unordered_set<int64_t> asked;
        for (int64_t oid : ids)
            if (oid != 0 && !loaded.count(oid) && asked.insert(oid).second)
                missing.push_back(oid);
        if (missing.empty())
            return {};
        auto objects = broker.loadObjectsForDescriptor(descriptor, missing);
        if (!objects || objects->size() != missing.size())
            return {};
        EXObjectList found;
        for (size_t i = 0; i < missing.size(); ++i) {
            auto object = std::dynamic_pointer_cast<T>((*objects)[i]);
            loaded[missing[i]] = object;
            if (object)
                found.push_back(std::move(object));
        }
        return found;
    }

    int64_t toDosId()
    {
        if (!knownToDosId_)
            knownToDosId_ = toDosId_();
        return *knownToDosId_;
    }

    EXBroker& broker_;
    std::function<int64_t()> toDosId_;
    std::optional<int64_t> knownToDosId_;
    std::map<int64_t, std::shared_ptr<BVProject>> projects_;
    std::map<int64_t, std::shared_ptr<BVCategory>> categories_;
};

std::shared_ptr<EXChoiceListSection> projectFilterSection(ProjectLoads& loads,
                                                          const QString& title,
                                                          const std::vector<int64_t>& projectIds)
{
    auto section = std::make_shared<EXChoiceListSection>(title);
    for (int64_t oid : projectIds)
        if (const auto project = loads.project(oid))
            section->addItemWithTitle(BVObjectManager::displayTitle(project->name()),
                                      loads.iconIndex(*project, 1),
                                      QVariant::fromValue<qint64>(project->oid()));
    return section;
}

// The category choice set as `broker` reads it now: each category's title, indicator and id.
// The categories are loaded in a few statements rather than one each; where that fails they are
// looked up one by one with `lookUp`, and without one (another thread) nothing is read.
std::optional<std::shared_ptr<EXChoiceList>>
readCategoryChoiceSet(EXBroker& broker,
                      const std::function<std::shared_ptr<BVCategory>(int64_t)>& lookUp)
{
    const std::optional<std::vector<int64_t>> listed = BVCategory::listAllIdsWithBroker(broker);
    if (!listed && !lookUp)
        return std::nullopt;
    const std::vector<int64_t> ids = listed.value_or(std::vector<int64_t>());
    const auto loaded = broker.loadObjectsForDescriptor(BVCategory::categoryDescriptor(), ids);
    const bool whole = loaded && loaded->size() == ids.size();
    if (!whole && !lookUp)
        return std::nullopt;
    auto set = std::make_shared<EXChoiceList>();
    for (size_t i = 0; i < ids.size(); ++i)
        if (const auto category
            = whole ? std::dynamic_pointer_cast<BVCategory>((*loaded)[i]) : lookUp(ids[i]))
            set->addItemWithTitle(BVObjectManager::displayTitle(category->name()),
                                  category->indicator(), QString::number(category->oid()));
    return set;
}

// The project choice sets as `broker` reads them now; `loads` loads over the same broker.
// `complete`, when given, tells whether every list of projects could be read.
ProjectChoiceSets
readProjectChoiceSets(EXBroker& broker, ProjectLoads& loads, bool* complete = nullptr)
{
    auto addProjects = [&loads](EXChoiceList& set, const std::optional<std::vector<int64_t>>& ids) {
        for (int64_t oid : ids.value_or(std::vector<int64_t>()))
            if (const auto project = loads.project(oid))
                set.addItemWithTitle(BVObjectManager::displayTitle(project->name()),
                                     loads.iconIndex(*project, 0), QString::number(project->oid()));
    };
    const auto notArchived = BVProject::listNotArchivedWithBroker(broker);
    const auto allButChecklists = BVProject::listAllButChecklistsWithBroker(broker);
    const std::pair<const char*, std::optional<std::vector<int64_t>>> sections[] = {
        {"NotStarted", BVProject::listBySequenceWithStatus(broker, 0)},
        {"Active", BVProject::listBySequenceWithStatus(broker, 1)},
        {"Completed", BVProject::listWithStatus(broker, 2)},
        {"Cancelled", BVProject::listWithStatus(broker, 3)},
    };
    // Every project the sets name, read in a few statements rather than one each.
    std::vector<int64_t> named = allButChecklists.value_or(std::vector<int64_t>());
    for (const auto* ids : {&notArchived, &sections[0].second, &sections[1].second,
                            &sections[2].second, &sections[3].second})
        if (*ids)
            named.insert(named.end(), (*ids)->begin(), (*ids)->end());
    loads.preload(named);
    if (complete)
        *complete = notArchived && allButChecklists
            && std::all_of(std::begin(sections), std::end(sections),
                           [](const auto& section) { return section.second.has_value(); });

    ProjectChoiceSets sets;
    sets.projects = std::make_shared<EXChoiceList>();
    addProjects(*sets.projects, notArchived);
    sets.filter = std::make_shared<EXChoiceList>();
    sets.filter->addItemWithTitle(EXLocalizable::localize(QStringLiteral("All")), -1, QVariant());
    addProjects(*sets.filter, notArchived);
    sets.all = std::make_shared<EXChoiceList>();
    addProjects(*sets.all, allButChecklists);
    sets.allFilter = std::make_shared<EXChoiceList>();
    sets.allFilter->addSectionWithTitle(QString(""))
        ->addItemWithTitle(EXLocalizable::localize(QStringLiteral("All")), -1, QVariant());
    for (const auto& [key, ids] : sections)
        sets.allFilter->addSection(projectFilterSection(loads,
                                                        EXLocalizable::localize(QLatin1String(key)),
                                                        ids.value_or(std::vector<int64_t>())));
    return sets;
}

// Lower-cased, "#" and "@" removed, blanks as "_".
QString tagText(const QString& text)
{
    QString tag = text.toLower();
    tag.remove(QLatin1Char('#'));
    tag.remove(QLatin1Char('@'));
    tag.replace(QLatin1Char(' '), QLatin1Char('_'));
    return tag;
}

void addPrefixes(BVObjectManager::TagPrefixes& prefixes, const QString& tag, int64_t oid)
{
    for (qsizetype j = 1; j <= tag.size(); ++j) {
        if (qsizetype(prefixes.size()) < j)
            prefixes.emplace_back();
        prefixes[size_t(j - 1)].insert(tag.left(j), oid);
    }
}

std::function<void()>& backgroundReadHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void()>& backgroundStartHook()
{
    static std::function<void()> hook;
    return hook;
}

// Qt's pool orders this hand-off under locks ThreadSanitizer cannot see (see QtHandOff).
platform::QtHandOff toPool;

void startOnPool(std::function<void()> work)
{
    toPool.handOver([&] {
        QThreadPool::globalInstance()->start([work = std::move(work)] {
            toPool.take();
            if (backgroundStartHook())
                backgroundStartHook()();
            work();
        });
    });
}

// The database file a read on another thread may open now; none when there is no database file
// or a transaction of this thread is open (rows read then could miss its writes, which clear the
// caches before they commit).
std::optional<QString> backgroundReadPath()
{
    const State& s = state();
    NXSessionFactory* factory = NXSessionFactory::instance();
    if (!factory || !factory->databaseIsOpen() || !s.broker || s.broker->transactionCount() > 0)
        return std::nullopt;
    return factory->databasePath();
}

// Runs `read` over a connection of its own to `path` (a pool thread), then the test hook. The
// connection is closed before this returns: a reader left open would keep the main thread's next
// commit waiting.
void readOverOwnConnection(const QString& path, const std::function<void(EXBroker&)>& read)
{
    // The connection's page cache and the rows fill this thread's heap: grown in one step.
    platform::ThreadHeap::reserve();
    {
        const NXSessionFactory file(path, 1);
        if (auto session = file.createSession()) {
            EXBroker broker(session);
            read(broker);
        }
    }
    if (backgroundReadHook())
        backgroundReadHook()();
}

// Drops what `slot` holds: the readings not yet begun do not run.
template<typename Value>
void dropAhead(std::shared_ptr<ReadAhead<Value>>& slot)
{
    if (!slot)
        return;
    {
        const std::lock_guard<std::mutex> lock(slot->mutex);
        for (auto& [key, entry] : slot->entries)
            if (entry.step == ReadAhead<Value>::Step::Queued)
                entry.step = ReadAhead<Value>::Step::Done;
    }
    slot.reset();
}

// Starts reading the values of `keys`, in that order, on a pool thread over a connection of its
// own, into a ReadAhead kept in `slot` (see ReadAhead). Main thread; nothing is read when
// backgroundReadPath gives none.
template<typename Value>
void readAhead(std::shared_ptr<ReadAhead<Value>>& slot, const std::vector<int64_t>& keys,
               std::function<std::optional<Value>(EXBroker&, int64_t)> read)
{
    using Step = typename ReadAhead<Value>::Step;
    const std::optional<QString> path = backgroundReadPath();
    if (!path)
        return;
    dropAhead(slot);
    auto ahead = std::make_shared<ReadAhead<Value>>();
    ahead->epoch = state().cacheEpoch;
    for (const int64_t key : keys)
        ahead->entries[key];
    slot = ahead;
    startOnPool([path = *path, keys, ahead, read = std::move(read)] {
        {
            // All read on the main thread meanwhile, or dropped: no connection is opened.
            const std::lock_guard<std::mutex> lock(ahead->mutex);
            if (std::none_of(ahead->entries.begin(), ahead->entries.end(),
                             [](const auto& each) { return each.second.step == Step::Queued; }))
                return;
        }
        readOverOwnConnection(path, [&](EXBroker& broker) {
            for (const int64_t key : keys) {
                typename ReadAhead<Value>::Entry* entry = nullptr;
                {
                    const std::lock_guard<std::mutex> lock(ahead->mutex);
                    entry = &ahead->entries.at(key);
                    if (entry->step != Step::Queued)
                        continue; // read on the main thread meanwhile, or dropped
                    entry->step = Step::Reading;
                }
                std::optional<Value> value = read(broker, key);
                {
                    const std::lock_guard<std::mutex> lock(ahead->mutex);
                    entry->step = value ? Step::Read : Step::Failed;
                    if (value)
                        entry->value = std::move(*value);
                }
                ahead->stepped.notify_all();
            }
        });
    });
}

// The value of `key` read ahead into `slot`, taken; none when there is none to take. Waits while
// its reading is under way. Main thread.
template<typename Value>
std::optional<Value> takeAhead(std::shared_ptr<ReadAhead<Value>>& slot, int64_t key)
{
    using Step = typename ReadAhead<Value>::Step;
    const std::shared_ptr<ReadAhead<Value>> ahead = slot;
    if (!ahead)
        return std::nullopt;
    if (ahead->epoch != state().cacheEpoch) {
        dropAhead(slot);
        return std::nullopt;
    }
    std::optional<Value> taken;
    bool allDone = true;
    {
        std::unique_lock<std::mutex> lock(ahead->mutex);
        const auto it = ahead->entries.find(key);
        if (it == ahead->entries.end())
            return std::nullopt;
        auto& entry = it->second;
        // Begun: its thread runs, and this one would only read the same rows again.
        ahead->stepped.wait(lock, [&entry] { return entry.step != Step::Reading; });
        if (entry.step == Step::Read)
            taken = std::move(entry.value);
        entry.step = Step::Done;
        for (const auto& [other, each] : ahead->entries)
            allDone = allDone && each.step == Step::Done;
    }
    if (allDone)
        slot.reset();
    return taken;
}

// Runs `read` on a pool thread over a database connection of its own, then `deliver` on the main
// thread with what it read and whether it is still current: no clearing of the caches came after
// this call. False, and nothing runs, when backgroundReadPath gives none.
template<typename Result>
bool readInBackground(std::function<std::optional<Result>(EXBroker&)> read,
                      std::function<void(std::optional<Result>, bool current)> deliver)
{
    auto* app = QCoreApplication::instance();
    const std::optional<QString> path = backgroundReadPath();
    if (!app || !path)
        return false;
    const uint64_t epoch = state().cacheEpoch;
    startOnPool([path = *path, epoch, app, read = std::move(read), deliver = std::move(deliver)] {
        std::optional<Result> result;
        readOverOwnConnection(path, [&](EXBroker& broker) { result = read(broker); });
        platform::postThroughQt(app, [result = std::move(result), epoch, deliver]() mutable {
            deliver(std::move(result), state().cacheEpoch == epoch);
        });
    });
    return true;
}

// The lists read ahead, made ready to keep a list read under the current epoch: those kept
// under an earlier one are dropped first.
State& keptReadAhead(State& s)
{
    if (s.statusListsReadAheadEpoch != s.cacheEpoch) {
        s.statusListsReadAhead.clear();
        s.allNextReadAhead.reset();
        s.dueListsReadAhead.clear();
    }
    s.statusListsReadAheadEpoch = s.cacheEpoch;
    return s;
}

template <typename Key>
using KeyedLists = std::vector<std::pair<Key, BVTask::IdList>>;

// Runs `read` as readInBackground does and files each list it read under its key in the lists
// read ahead (`into`), unless a change came meanwhile; then `done` with whether they were kept.
template <typename Key, typename Map>
void readListsAhead(std::function<std::optional<KeyedLists<Key>>(EXBroker&)> read, Map State::*into,
                    std::function<void(bool)> done)
{
    const auto deliver = [into, done](std::optional<KeyedLists<Key>> lists, bool current) {
        const bool keep = lists && current;
        if (keep) {
            State& now = keptReadAhead(state());
            for (auto& [key, ids] : *lists)
                (now.*into)[key] = std::move(ids);
        }
        if (done)
            done(keep);
    };
    if (!readInBackground<KeyedLists<Key>>(std::move(read), deliver) && done)
        done(false);
}

// Reads the due tasks of each of `bounds` (listMyDueFromDate), keyed as dueListsReadAhead is.
std::optional<KeyedLists<std::pair<qint64, qint64>>> readDueLists(
    EXBroker& broker, const std::vector<DueBounds>& bounds)
{
    KeyedLists<std::pair<qint64, qint64>> lists;
    for (const auto& range : bounds) {
        auto ids = BVTask::listMyDueFromDate(broker, range.first, range.second);
        if (!ids)
            return std::nullopt;
        lists.emplace_back(dueListKey(range), std::move(*ids));
    }
    return lists;
}

// Reads the list of `key` over a connection of its own to `path` into `ahead`, unless it was
// asked for (and read by the asker) or dropped before this began. Its own thread.
void readListAhead(const QString& path, const AheadKey& key, ListsAhead& ahead)
{
    using Step = ListsAhead::Step;
    if (backgroundStartHook())
        backgroundStartHook()();
    {
        // Under way from here: opening the connection is a small part of the reading.
        const std::lock_guard<std::mutex> lock(ahead.mutex);
        Step& step = ahead.steps.at(key);
        if (step != Step::Queued)
            return;
        step = Step::Reading;
    }
    bool settled = false;
    const auto settle = [&](std::optional<BVTask::IdList> ids) {
        {
            const std::lock_guard<std::mutex> lock(ahead.mutex);
            if (ids)
                ahead.lists.emplace(key, std::move(*ids));
            ahead.steps.at(key) = Step::Done;
        }
        ahead.stepped.notify_all();
        settled = true;
    };
    readOverOwnConnection(path, [&](EXBroker& broker) { settle(readAheadList(broker, key)); });
    if (!settled)
        settle(std::nullopt); // no connection: nothing must wait for ever
}

} // namespace

void BVObjectManager::readTodayListsAhead()
{
    const std::optional<QString> path = backgroundReadPath();
    if (!path)
        return;
    State& s = state();
    dropListsAhead();
    s.listReaders.clear();
    auto ahead = std::make_shared<ListsAhead>();
    ahead->epoch = s.cacheEpoch;
    // Today's lists as it first shows them (focused): what is due up to the end of today
    // (counted for the sidebar too), in the next days, and each project's next task.
    ahead->keys = {dueKey(distantPast(), EXDateFactory::endOfToday(calendar())),
                   dueKey(EXDateFactory::startOfTomorrow(calendar()), endOfShownDueDays()),
                   nextPerProjectKey(1)};
    for (const AheadKey& key : ahead->keys)
        ahead->steps[key] = ListsAhead::Step::Queued;
    s.listsAhead = ahead;
    // A thread and connection per list: the start asks for them one soon after another, and the
    // last would otherwise wait for the others' readings or be read twice. Threads of their own
    // rather than Qt's pool: they are joined where the database closes.
    for (const AheadKey& key : ahead->keys)
        s.listReaders.emplace_back(
            [path = *path, key, ahead] { readListAhead(path, key, *ahead); });
}

void BVObjectManager::countSidebarTasksAhead()
{
    // In the order the sidebar asks for them.
    readAhead<int64_t>(state().countsAhead,
                       {BVTask::StatusInbox, BVTask::StatusScratchboard, BVTask::StatusSomeday},
                       [](EXBroker& broker, int64_t status) {
                           return BVTask::countWithStatusIfRead(broker, status);
                       });
}

void BVObjectManager::readProjectChoiceSetsAhead()
{
    readAhead<ProjectChoiceSets>(
        state().projectChoiceSetsAhead, {0, 1},
        [](EXBroker& broker, int64_t key) -> std::optional<ProjectChoiceSets> {
            if (key == 1) {
                std::optional<std::shared_ptr<EXChoiceList>> categories
                    = readCategoryChoiceSet(broker, nullptr);
                if (!categories)
                    return std::nullopt;
                ProjectChoiceSets sets;
                sets.categories = std::move(*categories);
                return sets;
            }
            ProjectLoads loads(broker,
                               [&broker] { return BVCategory::lookUpToDosIdWithBroker(broker); });
            bool complete = false;
            ProjectChoiceSets sets = readProjectChoiceSets(broker, loads, &complete);
            return complete ? std::optional<ProjectChoiceSets>(std::move(sets)) : std::nullopt;
        });
}

// ---- Task lists --------------------------------------------------------------------------------

BVTaskList BVObjectManager::myDueTodayTasks()
{
    return myDue(dueUpToTodayBounds());
}

BVTaskList BVObjectManager::flaggedDueTodayTasks()
{
    return listOf(BVTask::listFlaggedDueFromDate(broker(), distantPast(),
                                                 EXDateFactory::endOfToday(calendar())));
}

BVTaskList BVObjectManager::myDueTomorrowTasks()
{
    return myDue(dueTomorrowBounds());
}

BVTaskList BVObjectManager::myDue5DaysTasks()
{
    return myDue({EXDateFactory::startOfTomorrow(calendar()), endOfShownDueDays()});
}

BVTaskList BVObjectManager::myDueTasksAfterTomorrow()
{
    return myDue(dueAfterTomorrowBounds());
}

BVTaskList BVObjectManager::myDueTasksFromToday()
{
    return myDue({EXDateFactory::endOfYesterday(calendar()), distantFuture()});
}

BVTaskList BVObjectManager::myDueTasksFrom(const QDateTime& from, const QDateTime& to)
{
    return myDue(dueFromBounds(from, to));
}

void BVObjectManager::listMyDueByDayTasksInBackground(std::function<void(bool)> done)
{
    // The bounds myDueTodayTasks, myDueTomorrowTasks and myDueTasksAfterTomorrow ask for.
    const std::vector<DueBounds> bounds
        = {dueUpToTodayBounds(), dueTomorrowBounds(), dueAfterTomorrowBounds()};
    readListsAhead<std::pair<qint64, qint64>>(
        [bounds](EXBroker& broker) { return readDueLists(broker, bounds); },
        &State::dueListsReadAhead, std::move(done));
}

void BVObjectManager::listMyDueTasksFromInBackground(const QDateTime& from, const QDateTime& to,
                                                     std::function<void(bool)> done)
{
    struct Read {
        KeyedLists<std::pair<qint64, qint64>> lists;
        std::vector<std::shared_ptr<BVTask>> tasks;
    };
    const DueBounds bounds = dueFromBounds(from, to);
    const auto read = [bounds](EXBroker& broker) -> std::optional<Read> {
        auto lists = readDueLists(broker, {bounds});
        if (!lists)
            return std::nullopt;
        // The tasks hold no broker: loaded here, they serve the main thread as well.
        auto tasks = BVTask::loadTasks(broker, lists->front().second);
        if (!tasks)
            return std::nullopt;
        return Read{std::move(*lists), std::move(*tasks)};
    };
    const auto deliver = [done](std::optional<Read> read, bool current) {
        const bool keep = read && current;
        if (keep) {
            State& now = keptReadAhead(state());
            for (auto& [key, ids] : read->lists)
                now.dueListsReadAhead[key] = std::move(ids);
            keepTasksForRows(std::move(read->tasks));
        }
        if (done)
            done(keep);
    };
    if (!readInBackground<Read>(read, deliver) && done)
        done(false);
}

BVTaskList BVObjectManager::dueTasksFrom(const QDateTime& from, const QDateTime& to,
                                         int64_t projectId)
{
    return dueInProject(projectId, EXDateFactory::endOfDate(from, calendar()),
                        EXDateFactory::endOfDate(to, calendar()));
}

BVTaskList BVObjectManager::allDueNextTasks()
{
    return myDue({EXDateFactory::startOfTomorrow(calendar()), distantFuture()});
}

BVTaskList BVObjectManager::flaggedDueNextTasks()
{
    return listOf(BVTask::listFlaggedDueFromDate(
        broker(), EXDateFactory::startOfTomorrow(calendar()), distantFuture()));
}

BVTaskList BVObjectManager::myNextTasks()
{
    if (auto ids = takeListAhead(nextPerProjectKey(1)))
        return BVTaskList(std::move(*ids));
    return listOf(BVTask::listMyNextPerProject(broker(), 1));
}

BVTaskList BVObjectManager::allNextTasks()
{
    State& s = state();
    if (s.statusListsReadAheadEpoch == s.cacheEpoch && s.allNextReadAhead) {
        BVTaskList list(std::move(*s.allNextReadAhead));
        s.allNextReadAhead.reset();
        return list;
    }
    return listOf(BVTask::listMyNextPerProject(broker(), std::numeric_limits<int64_t>::max()));
}

bool BVObjectManager::allNextTasksAreReadAhead()
{
    const State& s = state();
    return s.statusListsReadAheadEpoch == s.cacheEpoch && s.allNextReadAhead.has_value();
}

void BVObjectManager::listAllNextTasksInBackground(std::function<void(bool)> done)
{
    using Ids = BVTask::IdList;
    const auto read = [](EXBroker& broker) {
        return BVTask::listMyNextPerProject(broker, std::numeric_limits<int64_t>::max());
    };
    const auto deliver = [done](std::optional<Ids> ids, bool current) {
        const bool keep = ids && current;
        if (keep)
            keptReadAhead(state()).allNextReadAhead = std::move(*ids);
        if (done)
            done(keep);
    };
    if (!readInBackground<Ids>(read, deliver) && done)
        done(false);
}

BVTaskList BVObjectManager::flaggedNextTasks()
{
    return listOf(
        BVTask::listFlaggedNextPerProject(broker(), std::numeric_limits<int64_t>::max()));
}

BVTaskList BVObjectManager::dueTodayTasksWithProjectId(int64_t projectId)
{
    return dueInProject(projectId, distantPast(), EXDateFactory::endOfToday(calendar()));
}

BVTaskList BVObjectManager::dueTomorrowTasksWithProjectId(int64_t projectId)
{
    return dueInProject(projectId, EXDateFactory::startOfTomorrow(calendar()),
                        EXDateFactory::endOfTomorrow(calendar()));
}

BVTaskList BVObjectManager::dueTasksAfterTomorrowWithProjectId(int64_t projectId)
{
    return dueInProject(projectId, EXDateFactory::startOfDayAfterTomorrow(calendar()),
                        distantFuture());
}

BVTaskList BVObjectManager::dueNextTasksWithProjectId(int64_t projectId)
{
    return dueInProject(projectId, EXDateFactory::startOfTomorrow(calendar()), distantFuture());
}

BVTaskList BVObjectManager::nextTasksWithProjectId(int64_t projectId)
{
    return listOf(BVTask::listNextWithProject(broker(), projectId));
}

BVTaskList BVObjectManager::dueTodayTasksWithCategoryId(int64_t categoryId)
{
    return dueInCategory(categoryId, distantPast(), EXDateFactory::endOfToday(calendar()));
}

BVTaskList BVObjectManager::due5DaysTasksWithCategoryId(int64_t categoryId)
{
    return dueInCategory(categoryId, EXDateFactory::startOfTomorrow(calendar()),
                         endOfShownDueDays());
}

BVTaskList BVObjectManager::dueNextTasksWithCategoryId(int64_t categoryId)
{
    return dueInCategory(categoryId, EXDateFactory::startOfTomorrow(calendar()),
                         distantFuture());
}

BVTaskList BVObjectManager::nextTasksWithCategoryId(int64_t categoryId)
{
    return listOf(BVTask::listNextWithCategory(broker(), categoryId));
}

BVTaskList BVObjectManager::allTasksWithPriority(int64_t priority)
{
    BVTaskList list = listOf(BVTask::listDueWithPriority(broker(), priority));
    if (auto next = BVTask::listNextWithPriority(broker(), priority))
        list.addIdArray(*next);
    return list;
}

BVTaskList BVObjectManager::tasksWithStatus(int64_t status)
{
    State& s = state();
    if (s.statusListsReadAheadEpoch != s.cacheEpoch)
        s.statusListsReadAhead.clear();
    const auto ahead = s.statusListsReadAhead.find(status);
    if (ahead != s.statusListsReadAhead.end()) {
        BVTaskList list(std::move(ahead->second));
        s.statusListsReadAhead.erase(ahead);
        return list;
    }
    return listOf(BVTask::listWithStatus(broker(), status));
}

bool BVObjectManager::tasksWithStatusAreReadAhead(int64_t status)
{
    const State& s = state();
    return s.statusListsReadAheadEpoch == s.cacheEpoch && s.statusListsReadAhead.count(status);
}

void BVObjectManager::listTasksWithStatusesInBackground(std::vector<int64_t> statuses,
                                                        std::function<void(bool)> done)
{
    if (statuses.empty()) {
        if (done)
            done(false);
        return;
    }
    readListsAhead<int64_t>(
        [statuses](EXBroker& broker) -> std::optional<KeyedLists<int64_t>> {
            KeyedLists<int64_t> lists;
            for (const int64_t status : statuses) {
                auto ids = BVTask::listWithStatus(broker, status);
                if (!ids)
                    return std::nullopt;
                lists.emplace_back(status, std::move(*ids));
            }
            return lists;
        },
        &State::statusListsReadAhead, std::move(done));
}

BVTaskList BVObjectManager::tasksAscendingWithStatus(int64_t status)
{
    return listOf(BVTask::listAscendingWithStatus(broker(), status));
}

BVTaskList BVObjectManager::tasksWithStatusProjectId(int64_t status, int64_t projectId)
{
    return listOf(BVTask::listWithStatusInProject(broker(), status, projectId));
}

BVTaskList BVObjectManager::tasksBySequenceWithStatusProjectId(int64_t status, int64_t projectId)
{
    return listOf(BVTask::listBySequenceWithStatusInProject(broker(), status, projectId));
}

BVTaskList BVObjectManager::openTasksWithReminderAfter(const QDateTime& after,
                                                       const QDateTime& until)
{
    return listOf(BVTask::listOpenWithReminderAfter(broker(), after, until));
}

std::vector<BVTaskList> BVObjectManager::taskListsByAssigned()
{
    // Names in the order of a plain string comparison, each with its due then next tasks.
    std::map<QString, BVTaskList> byName;
    for (auto groups : {BVTask::listDueByAssignedWithBroker(broker()),
                        BVTask::listNextByAssignedWithBroker(broker())}) {
        for (const auto& group : groups.value_or(std::vector<BVTask::AssigneeGroup>())) {
            BVTaskList& list = byName[group.title];
            list.setTitle(group.title);
            list.addIdArray(group.taskIds);
        }
    }
    std::vector<BVTaskList> lists;
    for (auto& [name, list] : byName)
        lists.push_back(std::move(list));
    return lists;
}

BVTaskList BVObjectManager::allTasksMatching(const QString& text, int64_t searchCategory)
{
    return tasksMatching(text, searchCategory, -1, nullptr);
}

namespace {

BVTaskList tasksMatchingWithBroker(EXBroker& broker, const QString& text, int64_t searchCategory,
                                   int64_t limit, bool* complete, int64_t sortedMatchesLimit)
{
    if (complete)
        *complete = true;
    const QString match = BVTask::matchExpressionForSearchText(text);
    // The first rows of a search are most often among the first tasks of its order: matched
    // there alone they cost the same whatever the number of matches.
    if (limit >= 0)
        if (auto first = BVTask::listFirstMatchesInWindow(broker, match, searchCategory, limit,
                                                          complete))
            return BVTaskList(std::move(*first));
    // A broad prefix matches most tasks: reading each by id and sorting them all costs far more
    // than walking the tasks through the lists' indexes and keeping the matches; a narrow one
    // is the other way round.
    if (const auto matches = BVTask::listIdsMatching(broker, match, searchCategory)) {
        if (matches->empty())
            return BVTaskList();
        if (int64_t(matches->size()) > sortedMatchesLimit)
            if (auto found = BVTask::listMatchesInSearchOrder(broker, *matches, limit, complete))
                return BVTaskList(std::move(*found));
    }
    BVTaskList list = listOf(BVTask::listDueMatching(broker, match, searchCategory));
    if (auto next = BVTask::listNextMatching(broker, match, searchCategory))
        list.addIdArray(*next);
    return list;
}

} // namespace

BVTaskList BVObjectManager::tasksMatching(const QString& text, int64_t searchCategory,
                                          int64_t limit, bool* complete)
{
    return tasksMatchingWithBroker(broker(), text, searchCategory, limit, complete,
                                   state().searchSortedMatchesLimit);
}

bool BVObjectManager::allTasksMatchingInBackground(
    const QString& text, int64_t searchCategory,
    std::function<void(std::optional<BVTaskList>)> done)
{
    using Ids = std::vector<int64_t>;
    const int64_t sortedMatchesLimit = state().searchSortedMatchesLimit;
    return readInBackground<Ids>(
        [text, searchCategory, sortedMatchesLimit](EXBroker& broker) -> std::optional<Ids> {
            return tasksMatchingWithBroker(broker, text, searchCategory, -1, nullptr,
                                           sortedMatchesLimit)
                .taskIds();
        },
        [done = std::move(done)](std::optional<Ids> ids, bool current) {
            done(ids && current ? std::optional<BVTaskList>(BVTaskList(std::move(*ids)))
                                : std::nullopt);
        });
}

void BVObjectManager::prepareSearch()
{
    BVTask::prepareSearchWindow(broker());
}

void BVObjectManager::setSearchSortedMatchesLimit(int64_t count)
{
    state().searchSortedMatchesLimit = count;
}

int64_t BVObjectManager::overdueCount()
{
    return BVTask::countMyDueFromDate(broker(), distantPast(),
                                      EXDateFactory::endOfYesterday(calendar()));
}

bool BVObjectManager::dueTodayCountComesWithTodaysList()
{
    const AheadKey key = dueUpToTodayKey();
    const auto ahead = aheadFor(key);
    if (!ahead)
        return false;
    const std::lock_guard<std::mutex> lock(ahead->mutex);
    // Settled without a list: the reading failed or was dropped, and Today reads its own.
    return ahead->steps.at(key) != ListsAhead::Step::Done || ahead->lists.count(key) > 0;
}

int64_t BVObjectManager::dueTodayCount()
{
    // The rows of myDueTodayTasks, counted without listing them.
    const QDateTime end = EXDateFactory::endOfToday(calendar());
    if (const auto length = lengthOfListAhead(dueKey(distantPast(), end)))
        return *length;
    auto& shared = state().dueTodayShared;
    if (state().dueTodayScopes > 0 && shared && shared->first == end)
        return shared->second;
    const auto taken = std::exchange(state().dueTodayLengthTaken, std::nullopt);
    const int64_t count = taken && taken->epoch == state().cacheEpoch && taken->end == end
        ? taken->length
        : BVTask::countMyDueFromDate(broker(), distantPast(), end);
    if (state().dueTodayScopes > 0)
        shared = std::make_pair(end, count);
    return count;
}

BVObjectManager::DueTodayCountedOnce::DueTodayCountedOnce()
{
    ++state().dueTodayScopes;
}

BVObjectManager::DueTodayCountedOnce::~DueTodayCountedOnce()
{
    if (--state().dueTodayScopes == 0)
        state().dueTodayShared.reset();
}

BVObjectManager::ReadsTogether::ReadsTogether()
{
    if (state().broker)
        scope_ = std::make_unique<EXReadScope>(*state().broker);
}

BVObjectManager::ReadsTogether::~ReadsTogether() = default;

// ---- Projects and categories -------------------------------------------------------------------

BVProjectList& BVObjectManager::projectsAndNextTasks()
{
    auto& cached = state().projectsAndNextTasks;
    if (!cached)
        cached = BVProjectList(BVProject::listNotArchivedAndNextTaskWithBroker(broker())
                                   .value_or(std::vector<BVOidRecord>()));
    return *cached;
}

BVCategoryList& BVObjectManager::categoriesAndNextTasks()
{
    auto& cached = state().categoriesAndNextTasks;
    if (!cached)
        cached = BVCategoryList(BVCategory::listAllAndTaskCountsFromDate(
                                    broker(), distantPast(), EXDateFactory::endOfToday(calendar()))
                                    .value_or(std::vector<BVOidRecord>()));
    return *cached;
}


void BVObjectManager::listProjectsAndCategoriesInBackground(std::function<void(bool)> done)
{
    using Rows = std::optional<std::vector<BVOidRecord>>;
    using Lists = std::pair<Rows, Rows>;
    const bool projects = !state().projectsAndNextTasks;
    const bool categories = !state().categoriesAndNextTasks;
    const QDateTime to = EXDateFactory::endOfToday(calendar());
    const auto read = [projects, categories, to](EXBroker& broker) -> std::optional<Lists> {
        Lists lists;
        if (projects && !(lists.first = BVProject::listNotArchivedAndNextTaskWithBroker(broker)))
            return std::nullopt;
        if (categories
            && !(lists.second
                 = BVCategory::listAllAndTaskCountsFromDate(broker, distantPast(), to)))
            return std::nullopt;
        return lists;
    };
    const auto deliver = [done](std::optional<Lists> lists, bool current) {
        State& now = state();
        const bool keep = lists && current;
        // A list read on this thread meanwhile is as current: it stays.
        if (keep && lists->first && !now.projectsAndNextTasks)
            now.projectsAndNextTasks = BVProjectList(*lists->first);
        if (keep && lists->second && !now.categoriesAndNextTasks)
            now.categoriesAndNextTasks = BVCategoryList(*lists->second);
        if (done)
            done(keep);
    };
    if (!(projects || categories) || !readInBackground<Lists>(read, deliver))
        if (done)
            done(false);
}

bool BVObjectManager::projectsAndNextTasksAreCached()
{
    return state().projectsAndNextTasks.has_value();
}

bool BVObjectManager::categoriesAndNextTasksAreCached()
{
    return state().categoriesAndNextTasks.has_value();
}

void BVObjectManager::setBackgroundReadHookForTesting(std::function<void()> hook)
{
    backgroundReadHook() = std::move(hook);
}

void BVObjectManager::setBackgroundStartHookForTesting(std::function<void()> hook)
{
    backgroundStartHook() = std::move(hook);
}

void BVObjectManager::joinTodayReadingsForTesting()
{
    state().listReaders.clear();
}

BVProjectList BVObjectManager::projectsWithStatus(int64_t status)
{
    return BVProjectList(BVProject::listWithStatusAndNextTask(broker(), status)
                             .value_or(std::vector<BVOidRecord>()));
}

std::vector<int64_t> BVObjectManager::projectsByNameWithStatus(int64_t status)
{
    return BVProject::listByNameWithStatus(broker(), status).value_or(std::vector<int64_t>());
}

bool BVObjectManager::cacheCategoryChoiceSet()
{
    std::optional<std::shared_ptr<EXChoiceList>> set = takeCategoryChoiceSetAhead();
    if (!set)
        set = readCategoryChoiceSet(broker(), [](int64_t oid) { return categoryWithId(oid); });
    state().categoryChoiceSet = *set;
    return true;
}

std::shared_ptr<EXChoiceList> BVObjectManager::categoryChoiceSet()
{
    if (!state().categoryChoiceSet)
        cacheCategoryChoiceSet();
    return state().categoryChoiceSet;
}

bool BVObjectManager::cacheProjectChoiceSet()
{
    std::optional<ProjectChoiceSets> sets = takeProjectChoiceSetsAhead();
    if (!sets) {
        ProjectLoads loads;
        sets = readProjectChoiceSets(broker(), loads);
    }
    platform::logf("INFO: Cached %d not archived project IDs; %d all project IDs.",
                   int(sets->projects->itemCount()), int(sets->all->itemCount()));
    State& s = state();
    s.projectChoiceSet = sets->projects;
    s.projectFilterChoiceSet = sets->filter;
    s.allProjectsChoiceSet = sets->all;
    s.allProjectsFilterChoiceList = sets->allFilter;
    return true;
}

std::shared_ptr<EXChoiceListSection> BVObjectManager::projectFilterChoiceListSectionWithTitle(
    const QString& title, const std::vector<int64_t>& projectIds)
{
    ProjectLoads loads;
    return projectFilterSection(loads, title, projectIds);
}

std::shared_ptr<EXChoiceList> BVObjectManager::projectChoiceSet()
{
    if (!state().projectChoiceSet)
        cacheProjectChoiceSet();
    return state().projectChoiceSet;
}

std::shared_ptr<EXChoiceList> BVObjectManager::allProjectsChoiceSet()
{
    if (!state().allProjectsChoiceSet)
        cacheProjectChoiceSet();
    return state().allProjectsChoiceSet;
}

std::shared_ptr<EXChoiceList> BVObjectManager::projectFilterChoiceSet()
{
    if (!state().projectFilterChoiceSet)
        cacheProjectChoiceSet();
    return state().projectFilterChoiceSet;
}

std::shared_ptr<EXChoiceList> BVObjectManager::allProjectsFilterChoiceList()
{
    if (!state().allProjectsFilterChoiceList)
        cacheProjectChoiceSet();
    return state().allProjectsFilterChoiceList;
}

const BVObjectManager::TagPrefixes& BVObjectManager::categoryTagPrefixesByLength()
{
    auto& cached = state().categoryTagPrefixes;
    if (!cached) {
        TagPrefixes prefixes;
        const BVCategoryList& categories = categoriesAndNextTasks();
        for (int64_t i = 0; i < categories.count(); ++i)
            if (const auto category = categories.categoryAtIndex(i))
                addPrefixes(prefixes, tagText(displayTitle(category->name())), category->oid());
        cached = std::move(prefixes);
    }
    return *cached;
}

const BVObjectManager::TagPrefixes& BVObjectManager::projectTagPrefixesByLength()
{
    auto& cached = state().projectTagPrefixes;
    if (!cached) {
        TagPrefixes prefixes;
        const BVProjectList& projects = projectsAndNextTasks();
        for (int64_t i = 0; i < projects.count(); ++i)
            if (const auto project = projects.projectAtIndex(i)) {
                const QString text =
                    project->tag().isEmpty() ? displayTitle(project->name()) : project->tag();
                addPrefixes(prefixes, tagText(text), project->oid());
            }
        cached = std::move(prefixes);
    }
    return *cached;
}

namespace BVObjectManagerState {

std::optional<int64_t> takeCountAhead(int64_t status)
{
    return takeAhead(state().countsAhead, status);
}

std::optional<ProjectChoiceSets> takeProjectChoiceSetsAhead()
{
    return takeAhead(state().projectChoiceSetsAhead, 0);
}

std::optional<std::shared_ptr<EXChoiceList>> takeCategoryChoiceSetAhead()
{
    std::optional<ProjectChoiceSets> sets = takeAhead(state().projectChoiceSetsAhead, 1);
    return sets ? std::optional(std::move(sets->categories)) : std::nullopt;
}

void dropReadsAhead()
{
    dropAhead(state().countsAhead);
    dropAhead(state().projectChoiceSetsAhead);
    dropListsAhead();
}

void endListReadings()
{
    dropListsAhead();
    state().listReaders.clear();
}

} // namespace BVObjectManagerState
