// BVTask: the task. Holds every field, keeps its manual sort position consistent with status,
// project and due date, feeds the full-text index, merges with a peer's copy, and offers the
// task queries (which answer ids, never tasks).
//
// Status codes: -1 Scratchboard, 0 Inbox, 1 Someday, 2 Actionable, 3 InProgress, 4 Completed,
// 5 Cancelled, 6 Trash, 9 checklist item. Open means 2 or 3; statuses 2 to 5 share one ordering
// per project (the main sequence); every other status is an ordering of its own.
#pragma once

#include "model/BVBrivantaObject.h"
#include "model/BVOidRecord.h"
#include "model/BVTaskDescriptor.h"
#include "rest/EXRESTSerializable.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class BVProject;
class EXCalendar;

class BVTask : public BVBrivantaObject, public EXRESTSerializable {
    // What decides whether a task stands directly behind another, from an object or a row.
    struct Place {
        int64_t oid = 0;
        int64_t project = 0;
        int64_t status = 0;
        int64_t sequence = 0;
        bool dated = false;
    };

public:
    enum Status : int64_t {
        StatusScratchboard = -1,
        StatusInbox = 0,
        StatusSomeday = 1,
        StatusActionable = 2,
        StatusInProgress = 3,
        StatusCompleted = 4,
        StatusCancelled = 5,
        StatusTrash = 6,
        StatusChecklistItem = 9,
    };
    using IdList = std::vector<int64_t>;
    // One assignee's tasks: the name and the task ids in row order.
    struct AssigneeGroup {
        QString title;
        IdList taskIds;
        friend bool operator==(const AssigneeGroup&, const AssigneeGroup&) = default;
    };

    BVTask() = default;

    static const BVTaskDescriptor& taskDescriptor();
    const EXPersistentObjectDescriptor& descriptor() const override;
    std::shared_ptr<EXPersistentObject> createTransientCopy() const override;
    void copyValuesFromObject(const EXPersistentObject& other) override;
    bool loadValuesFromResultRow(EXStatement& statement) override;
    void bindValuesToStatement(EXStatement& statement) const override;
    void bindFullTextIndexedValuesToStatement(EXStatement& statement) const override;
    bool willBeMadePersistentWithBroker(EXBroker& broker) override;
    bool willBeSavedWithBroker(EXBroker& broker) override;
    void copySyncedValuesFromObject(const EXSyncedObject& other) override;
    bool supportsAutoSyncing() const override { return true; }

    // The sync form: the object "task" with 21 keys in a fixed order (not the local id nor the
    // local change times). Reading stores each value as it is read and stops with false at the
    // first missing key, leaving the later fields as they were.
    void writeWithAdaptor(EXRESTAdaptor& adaptor) const override;
    bool readWithAdaptor(EXRESTAdaptor& adaptor) override;

    // Gives an undated task in a sequence the next free position of its group; a dated task
    // has position 0. False (the write is abandoned) when the position cannot be read; the
    // caller then rolls its transaction back.
    bool maintainSequenceWithBroker(EXBroker& broker);

    // The task's project through the object manager; null when projectRef is 0 or missing.
    std::shared_ptr<BVProject> project() const;
    // True when the task is due before the start of today in `calendar` and open.
    bool isOverdue(const EXCalendar& calendar) const;
    // The reminder is a time of the due day: it moves to the due day at the same time of day,
    // and goes when the task has no due date.
    void keepReminderOnDueDay(const EXCalendar& calendar);
    bool partOfMainSequence() const { return status_ >= 2 && status_ <= 5; }
    bool partOfSequence() const { return partOfMainSequence() || status_ == StatusChecklistItem; }
    // Whether `status` keeps the task in its current ordering.
    bool sequenceOfStatus(int64_t status) const;

    // Placement directly behind another task (by id or master id; 0 or less places first),
    // making room in the predecessor's group. A negative id keeps the position as it is.
    bool makePersistentAfterTaskWithId(EXBroker& broker, int64_t taskId);
    bool moveBehindTaskWithId(EXBroker& broker, int64_t taskId);
    bool makePersistentAfterTaskWithMasterId(EXBroker& broker, int64_t masterId);
    // What a run of such placements (a sync receiving tasks) learnt of the rows it placed, so
    // that placing the next task need not read them again: ids by master id, positions and
    // statuses, and the largest position of each project's groups. It holds only while nothing
    // else writes tasks: keepUnlessOthersWrote, at the start of each transaction, forgets it
    // when another connection has committed since, and the placements forget it when they move
    // rows; the caller writing tasks otherwise through the same broker forgets it too.
    class PlacementMemo {
    public:
        bool keepUnlessOthersWrote(EXBroker& broker);
        void forget();

    private:
        friend class BVTask;
        std::optional<int64_t> dataVersion_;
        std::unordered_map<int64_t, int64_t> oidOfMasterId_;
        std::unordered_map<int64_t, std::pair<int64_t, int64_t>> sequenceAndStatusOfOid_;
        std::map<std::pair<int64_t, int64_t>, int64_t> groupMaximum_;
    };
    bool makePersistentAfterTaskWithMasterId(EXBroker& broker, int64_t masterId,
                                             PlacementMemo& memo);
    // Whether moving behind `predecessor` would leave every order as it is: the task, undated
    // and in the main order, stands at the position just above the predecessor's in the same
    // project and status group, and no other task of that group shares its position.
    bool standsDirectlyBehind(EXBroker& broker, const BVTask& predecessor) const;
    // The same for the stored rows of two tasks, read without loading them: nullopt when either
    // row is missing or the read fails (the caller then loads them and asks as above).
    static std::optional<bool> storedStandsDirectlyBehind(EXBroker& broker, int64_t taskId,
                                                          int64_t predecessorId);
    // The same asked of many rows: their places read once, one statement per 100 ids, each
    // with whether another task shares its position. What was read holds only until a task
    // moves (a move shifts other rows) or another connection writes.
    class StoredPlaces {
    public:
        // Reads the rows of `moved` and `others` (missing ones are left out; an id in both is
        // read as moved); whether another task shares the position is read only for `moved`,
        // the tasks asked about, and taken as not shared for the others, which are only ever
        // predecessors. False when the read fails.
        bool read(EXBroker& broker, const IdList& moved, const IdList& others);

    private:
        friend class BVTask;
        std::unordered_map<int64_t, std::pair<Place, bool>> places_; // with "shared"
    };
    // Moves each task of `moves` (task id, predecessor id) behind its predecessor in turn,
    // skipping a task that already stands directly behind it, as moveBehindTaskWithId after
    // standsDirectlyBehind would, on a broker that leaves modification dates to the caller:
    // each touched project's positions are worked out once and only the rows whose position
    // ends up changed are written (position and local modification time). Runs inside the
    // caller's transaction. True when applied; false when a read or write failed (the caller
    // rolls back); nullopt when the moves hold what this does not work out (a missing task, an
    // undated task outside the main order, a predecessor outside it, a broker stamping
    // modification dates): nothing was written and the caller moves them one by one.
    static std::optional<bool>
    moveAllBehind(EXBroker& broker, const std::vector<std::pair<int64_t, int64_t>>& moves);

    static std::shared_ptr<BVTask> loadTask(EXBroker& broker, int64_t oid);
    static std::optional<std::vector<std::shared_ptr<BVTask>>> loadTasks(EXBroker& broker,
                                                                         const IdList& oids);
    static std::shared_ptr<BVTask> loadTaskWithMasterId(EXBroker& broker, int64_t masterId);
    // Fills the full-text table from every task, committing every 64 tasks.
    static bool buildTasksFullTextIndexWithBroker(EXBroker& broker);

    // ---- Sequence queries ------------------------------------------------------------------
    static bool insertGap(EXBroker& broker, int64_t gap, int64_t projectId, int64_t status,
                          int64_t sequence);
    // Makes room for moving the stored, undated `task` to position `sequence` (>= 1) of its
    // project and status group by shifting only the tasks between its old place and the new
    // one: the position it is to take (the task itself is not written), with every list in the
    // same order as a gap opened at `sequence` would give. 0 when that cannot be promised or
    // the gap writes fewer rows (the task is outside the main group, comes from another project
    // or group, or is dated; another task shares its old place; the project holds placed tasks
    // of another group or shares its own position): the caller opens the gap instead. Nullopt
    // on failure.
    static std::optional<int64_t> shiftForMove(EXBroker& broker, const BVTask& task,
                                               int64_t sequence);
    // The largest position of the group; 0 for an empty group, -1 on failure.
    static int64_t maxSequenceWithProject(EXBroker& broker, int64_t projectId, int64_t status);

    // ---- Lists (nullopt on failure) and counts (0 on failure) ------------------------------
    // Date windows include both ends.
    static std::optional<IdList> listMyDueFromDate(EXBroker& broker, const QDateTime& from,
                                                   const QDateTime& to);
    static std::optional<IdList> listFlaggedDueFromDate(EXBroker& broker, const QDateTime& from,
                                                        const QDateTime& to);
    static int64_t countMyDueFromDate(EXBroker& broker, const QDateTime& from,
                                      const QDateTime& to);
    static std::optional<IdList> listDueWithProject(EXBroker& broker, int64_t projectId,
                                                    const QDateTime& from, const QDateTime& to);
    static std::optional<IdList> listDueWithCategory(EXBroker& broker, int64_t categoryId,
                                                     const QDateTime& from, const QDateTime& to);
    // Records (category id, number of tasks).
    static std::optional<std::vector<BVOidRecord>> listCategoryAndDueCountFromDate(
        EXBroker& broker, const QDateTime& from, const QDateTime& to);
    // The first n undated open tasks of each active project, plus its further flagged ones.
    static std::optional<IdList> listMyNextPerProject(EXBroker& broker, int64_t n);
    static std::optional<IdList> listFlaggedNextPerProject(EXBroker& broker, int64_t n);
    // Records (task id, project id), at most n per project not archived.
    static std::optional<std::vector<BVOidRecord>> listNextAndProject(EXBroker& broker,
                                                                      int64_t n);
    static std::optional<IdList> listNextWithProject(EXBroker& broker, int64_t projectId);
    static std::optional<IdList> listNextWithCategory(EXBroker& broker, int64_t categoryId);
    static std::optional<std::vector<BVOidRecord>> listCategoryAndNextCountWithBroker(
        EXBroker& broker);
    // Cheaper forms of three of the lists above, for callers that match rows by id: the same
    // rows, ordered by their first column. listFirstNextOfEachProject answers the first record
    // of each project in listNextAndProject; countNextByCategory the rows of
    // listCategoryAndNextCountWithBroker plus rows for category ids that name no category;
    // countDueByCategoryFromDate the rows of listCategoryAndDueCountFromDate.
    static std::optional<std::vector<BVOidRecord>> listFirstNextOfEachProject(EXBroker& broker);
    static std::optional<std::vector<BVOidRecord>> countNextByCategory(EXBroker& broker);
    static std::optional<std::vector<BVOidRecord>> countDueByCategoryFromDate(
        EXBroker& broker, const QDateTime& from, const QDateTime& to);
    static std::optional<IdList> listDueWithPriority(EXBroker& broker, int64_t priority);
    static std::optional<IdList> listNextWithPriority(EXBroker& broker, int64_t priority);
    static std::optional<std::vector<AssigneeGroup>> listDueByAssignedWithBroker(
        EXBroker& broker);
    static std::optional<std::vector<AssigneeGroup>> listNextByAssignedWithBroker(
        EXBroker& broker);
    static std::optional<IdList> listWithStatus(EXBroker& broker, int64_t status);
    static std::optional<IdList> listAscendingWithStatus(EXBroker& broker, int64_t status);
    static std::optional<IdList> listWithStatusInProject(EXBroker& broker, int64_t status,
                                                         int64_t projectId);
    static std::optional<IdList> listBySequenceWithStatusInProject(EXBroker& broker,
                                                                   int64_t status,
                                                                   int64_t projectId);
    static int64_t countWithStatus(EXBroker& broker, int64_t status);
    // The same count, or none when it could not be read (countWithStatus then answers 0).
    static std::optional<int64_t> countWithStatusIfRead(EXBroker& broker, int64_t status);
    static int64_t countWithStatusInProject(EXBroker& broker, int64_t status, int64_t projectId);
    static std::optional<IdList> listRepeatingWithStatus(EXBroker& broker, int64_t status);
    static std::optional<IdList> listWithCategory(EXBroker& broker, int64_t categoryId);
    static int64_t countAllWithCategory(EXBroker& broker, int64_t categoryId);
    static int64_t countAllWithBroker(EXBroker& broker);
    static std::optional<IdList> listAllWithBroker(EXBroker& broker);
    static std::optional<IdList> listAllWithProject(EXBroker& broker, int64_t projectId);
    // The completed, non-repeating records of one occurrence of a repeating task: tasks of that
    // name and project completed with that due date (to within a second), in id order. Empty
    // without a due date.
    static std::optional<IdList> listOccurrenceRecords(EXBroker& broker, const QString& name,
                                                       int64_t projectId, const QDateTime& due);
    // Open tasks whose reminder lies after `after` (exclusive) and until `until` (inclusive).
    static std::optional<IdList> listOpenWithReminderAfter(EXBroker& broker,
                                                           const QDateTime& after,
                                                           const QDateTime& until);
    static std::optional<std::unordered_set<int64_t>> allForExternalReminderSyncingWithBroker(
        EXBroker& broker);

    // ---- Full-text search ------------------------------------------------------------------
    // The left side of MATCH for a search category: 0 all columns, 1 name, 2 notes,
    // 3 assignee; a null string for any other.
    static QString sqlForSearchCategory(int64_t category);
    // A MATCH expression that finds every word of `text` as a word prefix. Words are taken as
    // text: operator words (OR, AND, NOT, NEAR), quotes and parentheses have no query meaning.
    static QString matchExpressionForSearchText(const QString& text);
    static std::optional<IdList> listDueMatching(EXBroker& broker, const QString& match,
                                                 int64_t category);
    static std::optional<IdList> listNextMatching(EXBroker& broker, const QString& match,
                                                  int64_t category);
    // Every task whose indexed text matches, in ascending id order (the two lists above before
    // their sort). Nullopt for an unknown category or a failed statement.
    static std::optional<IdList> listIdsMatching(EXBroker& broker, const QString& match,
                                                 int64_t category);
    // listDueMatching followed by listNextMatching for the tasks in `matches` (ascending ids),
    // found by walking every task in the lists' order through indexes and keeping the matches:
    // no sort of the matches, and the walk stops once `limit` rows are found (-1: no limit).
    // `complete` (optional) answers whether the rows found are all of them.
    static std::optional<IdList> listMatchesInSearchOrder(EXBroker& broker, const IdList& matches,
                                                          int64_t limit, bool* complete);
    // The first `limit` rows of listDueMatching followed by listNextMatching, found among the
    // first kSearchWindowRows tasks of their order alone: a broad prefix then costs no read of
    // every matching entry of the full-text index. Nullopt when those tasks hold fewer than
    // `limit` matches and others follow them (the window cannot tell), when `limit` is -1 or
    // above kSearchWindowRows, for an unknown category or a failed statement. `complete`
    // (optional) answers whether the rows found are all of them.
    static std::optional<IdList> listFirstMatchesInWindow(EXBroker& broker, const QString& match,
                                                          int64_t category, int64_t limit,
                                                          bool* complete);
    static constexpr int64_t kSearchWindowRows = 200;
    // Copies the first tasks of the order into the connection's window ahead of a search, so
    // that the first key finds them there. False when a statement fails.
    static bool prepareSearchWindow(EXBroker& broker);

    // ---- Fields ----------------------------------------------------------------------------
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    int64_t outlineLevel() const { return outlineLevel_; }
    void setOutlineLevel(int64_t level) { outlineLevel_ = level; }
    int64_t priority() const { return priority_; }
    void setPriority(int64_t priority) { priority_ = priority; }
    int64_t status() const { return status_; }
    // Leaving the current ordering drops the position; always stamps statusChanged.
    void setStatus(int64_t status);
    const QDateTime& statusChanged() const { return statusChanged_; }
    void setStatusChanged(const QDateTime& date) { statusChanged_ = date; }
    // Invalid means undated.
    const QDateTime& due() const { return due_; }
    void setDue(const QDateTime& date) { due_ = date; }
    int64_t repeat() const { return repeat_; }
    void setRepeat(int64_t repeat) { repeat_ = repeat; }
    int64_t repeatFrequency() const { return repeatFrequency_; }
    void setRepeatFrequency(int64_t frequency) { repeatFrequency_ = frequency; }
    int64_t repeatInterval() const { return repeatInterval_; }
    void setRepeatInterval(int64_t interval) { repeatInterval_ = interval; }
    int64_t repeatOccurrences() const { return repeatOccurrences_; }
    void setRepeatOccurrences(int64_t occurrences) { repeatOccurrences_ = occurrences; }
    // Invalid means no reminder.
    const QDateTime& reminder() const { return reminder_; }
    void setReminder(const QDateTime& date) { reminder_ = date; }
    int64_t projectRef() const { return projectRef_; }
    // Another project drops the position.
    void setProjectRef(int64_t projectRef);
    int64_t categoryRef() const { return categoryRef_; }
    void setCategoryRef(int64_t categoryRef) { categoryRef_ = categoryRef; }
    const QString& assignedToName() const { return assignedToName_; }
    void setAssignedToName(const QString& name) { assignedToName_ = name; }
    int64_t assignedToRef() const { return assignedToRef_; }
    void setAssignedToRef(int64_t ref) { assignedToRef_ = ref; }
    const QString& notes() const { return notes_; }
    void setNotes(const QString& notes) { notes_ = notes; }
    bool flagged() const { return flagged_; }
    void setFlagged(bool flagged) { flagged_ = flagged; }

protected:
    void adoptMergedValuesFromObject(const BVBrivantaObject& other) override;

private:
    Place place() const;
    static bool standsDirectlyBehind(EXBroker& broker, const Place& task,
                                     const Place& predecessor);
    // The part of that decision the two places make alone (no other task asked about).
    static bool placedDirectlyBehind(const Place& task, const Place& predecessor);

    void copyTaskFields(const BVTask& other);
    // Places the task behind the stored task `predecessorId` (0 or a missing row: first in its
    // group); `givenId` is the id as asked (0 or less: first).
    bool placeBehind(EXBroker& broker, int64_t predecessorId, int64_t givenId,
                     PlacementMemo* memo = nullptr);
    // Which positions `status` shares: -1 for the main group, else the status itself.
    static int64_t groupKey(int64_t status);
    // The rows of a project's group (of `status`) from position `sequence` on move up by `gap`.
    static bool shiftGroup(EXBroker& broker, int64_t gap, int64_t projectId, int64_t status,
                           int64_t sequence);
    // The stored position and status of task `oid`; nullopt when there is no such row or the
    // read fails.
    static std::optional<std::pair<int64_t, int64_t>> storedSequenceAndStatus(EXBroker& broker,
                                                                             int64_t oid);

    QString name_;
    int64_t outlineLevel_ = 0;
    int64_t priority_ = 2;
    int64_t status_ = StatusActionable;
    QDateTime statusChanged_;
    QDateTime due_;
    int64_t repeat_ = 0;
    int64_t repeatFrequency_ = 0;
    int64_t repeatInterval_ = 0;
    int64_t repeatOccurrences_ = 0;
    QDateTime reminder_;
    int64_t projectRef_ = 0;
    int64_t categoryRef_ = 0;
    QString assignedToName_;
    int64_t assignedToRef_ = 0;
    QString notes_;
    bool flagged_ = false;
};
