// BVObjectManager: the one door through which screens, the application shell and sync read and
// change tasks, projects and categories. Class operations only, working on the process-wide user
// broker and caches that belong to the main thread: reads answer id lists (objects load when a
// row is drawn) and writes run in transactions of the user broker, roll back on failure and
// clear exactly the caches they make stale.
#pragma once

#include "model/BVCategoryList.h"
#include "model/BVProjectList.h"
#include "model/BVTask.h"
#include "model/BVTaskList.h"

#include <QDateTime>
#include <QHash>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BVCategory;
class BVProject;
class EXBroker;
class EXChoiceList;
class EXChoiceListSection;
class EXCalendar;
class EXReadScope;

class BVObjectManager {
public:
    // ---- Broker and caches -----------------------------------------------------------------
    static void setUserBroker(std::shared_ptr<EXBroker> broker);
    static std::shared_ptr<EXBroker> userBroker();
    // Caches are main-thread state: called on another thread, the clearing is posted to the main
    // thread.
    static void clearTaskCaches();
    static void clearProjectCaches();
    static void clearCategoryCaches();
    static void clearAllCaches();

    // Built-in objects (0 until found; a 0 is looked up again next time).
    static int64_t categoryWaitingForId();
    static int64_t categoryToDosId();
    static int64_t projectMiscellaneousId();

    // ---- Tasks -------------------------------------------------------------------------------
    static std::shared_ptr<BVTask> taskWithId(int64_t oid);
    static std::vector<std::shared_ptr<BVTask>> tasksWithIds(const std::vector<int64_t>& oids);
    // Hands these tasks to the next taskWithId or tasksWithIds asking for their ids, each once,
    // for as long as no change cleared the caches: a screen that loaded its tasks to place its
    // rows passes them on to the rows instead of having them loaded again. Replaces the tasks
    // kept before. Main thread.
    static void keepTasksForRows(std::vector<std::shared_ptr<BVTask>> tasks);
    // A new unsaved task in project Miscellaneous and category ToDos.
    static std::shared_ptr<BVTask> newTask();

    // Reads Today's first lists (myDueTodayTasks, myDue5DaysTasks, myNextTasks), each on a
    // thread of its own over a database connection of its own, for the start: they are read
    // while the window is built. Each of those, and dueTodayCount, then answers from its list:
    // one read already is taken, one being read is waited for, one whose reading has not begun
    // is read on this thread (and that reading does not run). Each list is taken once (the next
    // asking reads the database). Nothing is answered from them once a change cleared the caches
    // after this call, or for other days (midnight passed). The threads are joined when the user
    // broker changes (the database closes) or at the next call. Main thread; does nothing
    // without a database file or while a transaction is open on the user broker.
    static void readTodayListsAhead();
    // Counts the sidebar's tasks (inboxItemCount, scratchItemCount, somedayItemCount) on a thread
    // of its own over a database connection of its own, for the start: they are counted while
    // the window is built. Each of those then answers once from its count: one counted already is
    // taken, one being counted is waited for, one whose counting has not begun is counted on this
    // thread (and that counting is dropped). Nothing is answered from them once a change cleared
    // the caches after this call. Main thread; does nothing without a database file or while a
    // transaction is open on the user broker.
    static void countSidebarTasksAhead();
    // Reads projectChoiceSet and the sets built with it the same way, for the start's first rows,
    // then categoryChoiceSet, for their category images.
    static void readProjectChoiceSetsAhead();
    static BVTaskList myDueTodayTasks();
    static BVTaskList flaggedDueTodayTasks();
    static BVTaskList myDueTomorrowTasks();
    static BVTaskList myDue5DaysTasks();
    static BVTaskList myDueTasksAfterTomorrow();
    static BVTaskList myDueTasksFromToday();
    static BVTaskList myDueTasksFrom(const QDateTime& from, const QDateTime& to);
    // Reads the lists of myDueTodayTasks, myDueTomorrowTasks and myDueTasksAfterTomorrow (the
    // Organize board's dated columns) ahead as listTasksWithStatusesInBackground reads its lists,
    // with the same rules. Each is taken by the next call for the same bounds; once the day
    // turned, the calls ask for other bounds and read the database.
    static void listMyDueByDayTasksInBackground(std::function<void(bool kept)> done = {});
    // Reads myDueTasksFrom(from, to)'s list and its tasks ahead with the same rules: the list is
    // taken by the next myDueTasksFrom for the same days, the tasks are kept as keepTasksForRows
    // keeps them.
    static void listMyDueTasksFromInBackground(const QDateTime& from, const QDateTime& to,
                                               std::function<void(bool kept)> done = {});
    static BVTaskList dueTasksFrom(const QDateTime& from, const QDateTime& to, int64_t projectId);
    static BVTaskList allDueNextTasks();
    static BVTaskList flaggedDueNextTasks();
    static BVTaskList myNextTasks();
    // Takes the list read ahead (listAllNextTasksInBackground) when there is one, else reads it.
    static BVTaskList allNextTasks();
    // Reads allNextTasks' list ahead as listTasksWithStatusesInBackground reads its lists (for
    // the Organize board and Today's "All"), with the same rules.
    static void listAllNextTasksInBackground(std::function<void(bool kept)> done = {});
    // Whether a list read ahead for allNextTasks waits to be taken.
    static bool allNextTasksAreReadAhead();
    static BVTaskList flaggedNextTasks();
    static BVTaskList dueTodayTasksWithProjectId(int64_t projectId);
    static BVTaskList dueTomorrowTasksWithProjectId(int64_t projectId);
    static BVTaskList dueTasksAfterTomorrowWithProjectId(int64_t projectId);
    static BVTaskList dueNextTasksWithProjectId(int64_t projectId);
    static BVTaskList nextTasksWithProjectId(int64_t projectId);
    static BVTaskList dueTodayTasksWithCategoryId(int64_t categoryId);
    static BVTaskList due5DaysTasksWithCategoryId(int64_t categoryId);
    static BVTaskList dueNextTasksWithCategoryId(int64_t categoryId);
    static BVTaskList nextTasksWithCategoryId(int64_t categoryId);
    // Due tasks of that priority first, then the undated ones.
    static BVTaskList allTasksWithPriority(int64_t priority);
    // Takes the list read ahead for that status (listTasksWithStatusesInBackground) when there
    // is one, else reads it.
    static BVTaskList tasksWithStatus(int64_t status);
    // Reads the lists of tasksWithStatus for these statuses on a thread of its own, over a
    // database connection of its own, and keeps each for the next tasksWithStatus of its status,
    // which takes it (once): for idle time after start, so that the first look at a long list
    // (the Archive's completed tasks) does not wait for it. The lists are dropped when a change
    // cleared the task caches after this call or before they are taken. Main thread. `done`
    // (optional) runs on the main thread once they were kept (true) or dropped (false), or at
    // once with false when nothing is read (no database file, or a transaction open on the user
    // broker).
    static void listTasksWithStatusesInBackground(std::vector<int64_t> statuses,
                                                  std::function<void(bool kept)> done = {});
    // Whether a list read ahead for that status waits to be taken.
    static bool tasksWithStatusAreReadAhead(int64_t status);
    static BVTaskList tasksAscendingWithStatus(int64_t status);
    static BVTaskList tasksWithStatusProjectId(int64_t status, int64_t projectId);
    static BVTaskList tasksBySequenceWithStatusProjectId(int64_t status, int64_t projectId);
    static BVTaskList openTasksWithReminderAfter(const QDateTime& after, const QDateTime& until);
    // One list per assignee in name order: the due tasks, then the undated ones.
    static std::vector<BVTaskList> taskListsByAssigned();
    // Tasks whose indexed text has every word of `text` as a word prefix: dated ones, then
    // undated. Categories: 0 all, 1 name, 2 notes, 3 assignee.
    static BVTaskList allTasksMatching(const QString& text, int64_t searchCategory);
    // The rows of allTasksMatching from the first on, in the same order: at least `limit` of
    // them (all with -1) when that many match. When many tasks match, much cheaper than the
    // whole: the tasks are walked in list order and the walk stops after `limit` rows. `complete`
    // (optional) answers whether the rows are all the matches.
    static BVTaskList tasksMatching(const QString& text, int64_t searchCategory, int64_t limit,
                                    bool* complete);
    // The rows of allTasksMatching, read on a thread of its own over a database connection of
    // its own: `done` runs on the main thread with them, or with nothing when a change cleared
    // the task caches meanwhile (the rows may be out of date). False, and `done` never runs,
    // when nothing could start (no database file, or a transaction open on the user broker).
    static bool allTasksMatchingInBackground(const QString& text, int64_t searchCategory,
                                             std::function<void(std::optional<BVTaskList>)> done);
    // Makes the user connection ready for the first key of a search (the search's first tasks
    // read and copied where the first screenful is sought); a search shown calls it once idle.
    static void prepareSearch();
    // Above `count` matches a search walks every task in list order instead of sorting the
    // matches (tests: a small world takes the walk too).
    static void setSearchSortedMatchesLimit(int64_t count);

    // Counts; the first four are cached until the task caches are cleared.
    static int64_t inboxItemCount();
    static int64_t scratchItemCount();
    static int64_t somedayItemCount();
    static int64_t trashItemCount();
    static int64_t overdueCount();
    // The count of myDueTodayTasks' list; the length of that list when the start's reading ahead
    // (readTodayListsAhead) is still to be taken (waiting while it is read), or once after it was
    // taken when no count answered from it before, for that day and with no change since.
    static int64_t dueTodayCount();
    // Whether myDueTodayTasks' list read ahead waits to be taken (being read or read): asked for
    // once that list was taken, dueTodayCount answers its length without counting or waiting.
    static bool dueTodayCountComesWithTodaysList();
    // While one lives (main thread), dueTodayCount is counted once for the same end of today and
    // then answered from that count: for work that shows the count in several places and writes
    // nothing meanwhile (a badge update, the start). Nests; the count is dropped with the last.
    class DueTodayCountedOnce {
    public:
        DueTodayCountedOnce();
        ~DueTodayCountedOnce();
        DueTodayCountedOnce(const DueTodayCountedOnce&) = delete;
        DueTodayCountedOnce& operator=(const DueTodayCountedOnce&) = delete;
    };
    // While one lives (main thread, synchronous code only), the reads of the user broker share
    // one read transaction (see EXReadScope): for a burst of reads such as the start's first
    // lists. A write meanwhile ends it first. Nests.
    class ReadsTogether {
    public:
        ReadsTogether();
        ~ReadsTogether();
        ReadsTogether(const ReadsTogether&) = delete;
        ReadsTogether& operator=(const ReadsTogether&) = delete;

    private:
        std::unique_ptr<EXReadScope> scope_;
    };
    static int64_t countOpenTasks();
    static int64_t countTasksForChecklistId(int64_t checklistId);
    static int64_t countAllTasks();

    // ---- Projects and categories ------------------------------------------------------------
    static std::shared_ptr<BVProject> projectWithId(int64_t oid);
    static std::shared_ptr<BVCategory> categoryWithId(int64_t oid);
    static bool isNameOfProjectUnique(const BVProject& project);
    static bool isNameOfCategoryUnique(const BVCategory& category);
    // New unsaved objects: a project (and a checklist, status 9) in category ToDos.
    static std::shared_ptr<BVProject> newProject();
    static std::shared_ptr<BVProject> newChecklist();
    static std::shared_ptr<BVCategory> newCategory();
    // The title shown for a project or category: the localised text of a built-in name.
    static QString displayTitle(const QString& name);

    // Cached until the project (or category) caches are cleared.
    static BVProjectList& projectsAndNextTasks();
    static BVCategoryList& categoriesAndNextTasks();
    // Reads the rows of projectsAndNextTasks and categoriesAndNextTasks (those not cached) on a
    // thread of its own, over a database connection of its own, and keeps them: for idle time
    // after start, so that the first look at the projects or categories finds them ready. The
    // rows are dropped when a change cleared the caches after this call (the lists then read as
    // before); a list cached meanwhile keeps its own rows. Main thread. `done` (optional) runs on
    // the main thread once the rows were kept (true) or dropped (false), or at once with false
    // when nothing is read: no database file, both lists cached, or a transaction open on the
    // user broker.
    static void listProjectsAndCategoriesInBackground(std::function<void(bool kept)> done = {});
    static bool projectsAndNextTasksAreCached();
    static bool categoriesAndNextTasksAreCached();
    // Runs on the reading thread after it read and closed its connection (tests).
    static void setBackgroundReadHookForTesting(std::function<void()> hook);
    // Runs on the reading thread before it begins anything (tests).
    static void setBackgroundStartHookForTesting(std::function<void()> hook);
    // Waits for the threads readTodayListsAhead started to end, leaving what they read (tests).
    static void joinTodayReadingsForTesting();
    static BVProjectList projectsWithStatus(int64_t status);
    static std::vector<int64_t> projectsByNameWithStatus(int64_t status);
    static std::vector<int64_t> listAllChecklists() { return projectsByNameWithStatus(9); }
    static int64_t countAllProjects();
    static int64_t countAllCategories();

    // Choice sets for pickers, built on first use and cached.
    static std::shared_ptr<EXChoiceList> categoryChoiceSet();
    static std::shared_ptr<EXChoiceList> projectChoiceSet();
    static std::shared_ptr<EXChoiceList> allProjectsChoiceSet();
    static std::shared_ptr<EXChoiceList> projectFilterChoiceSet();
    static std::shared_ptr<EXChoiceList> allProjectsFilterChoiceList();
    static bool cacheCategoryChoiceSet();
    static bool cacheProjectChoiceSet();
    static std::shared_ptr<EXChoiceListSection> projectFilterChoiceListSectionWithTitle(
        const QString& title, const std::vector<int64_t>& projectIds);
    // Element k maps every prefix of k + 1 characters of an object's tag text to its id.
    using TagPrefixes = std::vector<QHash<QString, int64_t>>;
    static const TagPrefixes& categoryTagPrefixesByLength();
    static const TagPrefixes& projectTagPrefixesByLength();

    // ---- Task writes (true on success) ---------------------------------------------------
    // Gives a task without project or category Miscellaneous and ToDos.
    static void maintainTaskProjectAndCategory(BVTask& task);
    static bool addTask(BVTask& task);
    static bool saveTask(BVTask& task);
    static bool deleteTask(BVTask& task);
    // Moves a task to the Trash, or deletes it for good when it is there already.
    static bool trashTask(BVTask& task);
    static bool trashAllTasksWithStatus(int64_t status);
    static bool deleteAllTrashedTasks();
    // Undated new tasks go directly behind the anchor, in the given order, and the tasks behind
    // it move up to make room; dated ones keep position 0. An anchor without a position (a dated
    // or Inbox task) or no anchor appends them to their group.
    static bool insertTaskAfterTask(BVTask& task, const BVTask* anchor);
    static bool insertTasksAfterTask(const std::vector<std::shared_ptr<BVTask>>& tasks,
                                     const BVTask* anchor);
    // Makes the task undated and places it at `sequence` of its group, before the task that
    // stood there, moving the tasks from there up (or, for a task moving within its order, only
    // those it passes: it may then take the position before `sequence`); a sequence of 0 or
    // less appends it.
    static bool moveTaskToSequence(BVTask& task, int64_t sequence);

    // ---- Project, checklist and category writes -------------------------------------------
    static bool addProject(BVProject& project);
    static bool saveProject(BVProject& project);
    // Deletes the project with all its tasks.
    static bool deleteProject(BVProject& project);
    static bool unarchiveProject(BVProject& project);
    static bool projectHasOpenTasks(const BVProject& project);
    // Completes (project status 2) or cancels (3) the project's open tasks; false for any other
    // status.
    static bool archiveOpenTasksOfProject(const BVProject& project, int64_t projectStatus);
    // The new project, or null (the task is then kept).
    static std::shared_ptr<BVProject> convertTaskToProject(BVTask& task);
    static bool addChecklistCopyingTasks(BVProject* checklist,
                                         const std::vector<std::shared_ptr<BVTask>>& tasks);
    // Copies of the checklist's tasks inserted behind `anchor`; null on failure.
    static std::optional<std::vector<std::shared_ptr<BVTask>>>
    insertTasksFromChecklistUsingPrototypeTask(const BVProject& checklist,
                                               const BVTask& prototype, const BVTask* anchor);
    static bool addCategory(BVCategory& category);
    static bool saveCategory(BVCategory& category);
    // Moves the category's projects and tasks to ToDos, then deletes it; all or nothing. Refused
    // (false, nothing changed) for the built-in categories (types 0 and 1) and while no ToDos
    // category is known.
    static bool deleteCategory(BVCategory& category);

    // ---- Repeating tasks ---------------------------------------------------------------------
    // One pass over the completed repeating tasks: each is stored Actionable again with its next
    // due date, and beside it a completed copy with repeat 0 and master id 0 (the record of the
    // occurrence), both writes in one transaction or neither; a task that fails stays completed
    // for a later pass. A task without a due date rolls from the day it was completed. True when
    // at least one task rolled over.
    static bool updateRepeatingTasks();
    // Sets the next due date of a task with a custom rule (repeat 8) in `calendar`. False, with
    // the task unchanged, when the rule yields no date (no occurrences, an interval below 1, a
    // date beyond the year 9999). `archivingTask`, the occurrence's copy, is not changed.
    static bool updateCustomRepeatingTask(BVTask& task, const BVTask& archivingTask,
                                          const EXCalendar& calendar);

    // Forgets the broker and every cache (tests only).
    static void resetForTesting();
};
