/*
 * Exports the repository to an XML backup, translating stored numbers into the backup's own
 * numbering and replacing database ids with ids local to the file. backupToFileAtPath() drives a
 * run: it resets the state, opens the writer, lets writeDocument() emit the sections, then closes
 * or cancels the file. Contributors, categories and projects are written before tasks because each
 * records its local ids in a member map that later sections consult. Task positions are worked out
 * from ordered list queries just before the tasks are written. Failed queries and loads travel up
 * as false or an empty optional, and end the run.
 */
#include "model/BVMigrationBackupManager.h"

#include "core/Log.h"
#include "model/BVCategory.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "model/ETBrivantaBackupConstants.h"
#include "storage/EXBroker.h"
#include "storage/NXSessionFactory.h"
#include "values/EXLocalizable.h"
#include "values/EXOutputFile.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

using Constants = ETBrivantaBackupConstants;

// Tasks are loaded and written this many at a time, so that only one batch is in memory.
constexpr size_t kTaskBatch = 500;

// Indicator and colour numbers of the system's indicator codes 0..30.
constexpr std::array<std::pair<int64_t, int64_t>, 31> kIndicatorSplit = {{
    {0, 0},  {0, 3},  {1, 3},  {2, 3},  {3, 2},  {4, 7},  {5, 6},  {6, 2},
    {7, 5},  {8, 3},  {9, 1},  {10, 0}, {11, 3}, {12, 0}, {13, 1}, {14, 1},
    {15, 6}, {16, 2}, {17, 0}, {18, 5}, {19, 6}, {21, 6}, {20, 3}, {22, 0},
    {23, 5}, {24, 3}, {25, 1}, {26, 1}, {27, 5}, {28, 6}, {29, 1},
}};

// Beyond every date a task can hold, so the due-date window takes all dated tasks.
const QDateTime& earliestDate()
{
    // A quarter of the 64-bit range is still about 73 million years from the epoch, and it leaves
    // room for offsets to be added to the milliseconds without overflow.
    static const QDateTime date
        = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 4, Qt::UTC);
    return date;
}

const QDateTime& latestDate()
{
    static const QDateTime date
        = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max() / 4, Qt::UTC);
    return date;
}

// The name the assignee is known by in the backup: trimmed at both ends.
QString contributorName(const BVTask& task)
{
    // Used both when contributors are collected and when a task refers to one. Both sides must
    // normalise the name in the same way, or the lookup in localContributorIds_ would miss.
    return task.assignedToName().trimmed();
}

// The objects of a list query's ids, loaded in bulk (in the list's order, rows gone since left
// out); nothing when the query or a load failed.
template <typename Object>
std::optional<std::vector<std::shared_ptr<Object>>> loadListed(
    EXBroker& broker, const EXPersistentObjectDescriptor& descriptor,
    const std::optional<std::vector<int64_t>>& ids)
{
    // Taking the optional as it comes from the query lets callers nest the query in the call and
    // check for failure only once. An empty list is not a failure and goes on to the load.
    if (!ids)
        return std::nullopt;
    auto objects = broker.loadObjectsForDescriptor(descriptor, *ids);
    if (!objects)
        return std::nullopt;
    std::vector<std::shared_ptr<Object>> typed;
    typed.reserve(objects->size());
    for (const auto& object : *objects) {
        // An object that is not of the requested class is left out without an error, so the result
        // can be shorter than the id list.
        if (auto cast = std::dynamic_pointer_cast<Object>(object))
            typed.push_back(std::move(cast));
    }
    return typed;
}

// "nameRaw" and "nameCollation".
void writeName(EXXMLWriter& writer, const QString& name)
{
    writer.writeElementWithCDATAContent(QStringLiteral("nameRaw"), name);
    writer.writeElementWithCDATAContent(QStringLiteral("nameCollation"),
                                        EXLocalizable::collationForString(name));
}

// Calls `write` for every stored task of `ids`, loading them a batch at a time; false when a
// load fails.
template <typename Write>
bool forEachTask(EXBroker& broker, const std::vector<int64_t>& ids, Write&& write)
{
    // With 1200 ids the batches are 0..499, 500..999 and 1000..1199; std::min cuts the last one
    // short. An empty list makes no load and returns true. When a later batch fails, `write` has
    // already run for the earlier ones, so the caller has to discard the output.
    for (size_t start = 0; start < ids.size(); start += kTaskBatch) {
        const size_t end = std::min(ids.size(), start + kTaskBatch);
        // Iterator offsets are signed, hence the conversions from size_t.
        const std::vector<int64_t> batch(ids.begin() + long(start), ids.begin() + long(end));
        const auto tasks = loadListed<BVTask>(broker, BVTask::taskDescriptor(), batch);
        if (!tasks)
            return false;
        for (const auto& task : *tasks)
            write(*task);
    }
    return true;
}

} // namespace

// The broker must not be null: the sections dereference it without a check. Sharing ownership
// keeps it alive as long as this object.
BVMigrationBackupManager::BVMigrationBackupManager(std::shared_ptr<EXBroker> broker)
    : broker_(std::move(broker))
{
    reset();
}

// Only composes the path; it neither checks nor creates anything on disk.
QString BVMigrationBackupManager::backupPath()
{
    return NXSessionFactory::pathForBaseFolder(0)
           + QStringLiteral("/Backups/brivanta3-migrated-backup.bvbx");
}

// Clears all state that belongs to one run. A new per-run member has to be cleared here too, since
// ids left from an earlier run would make the next file refer to elements it does not contain.
void BVMigrationBackupManager::reset()
{
    calendar_.reset();
    maxLocalId_ = 0;
    localContributorIds_.clear();
    localCategoryIds_.clear();
    localProjectIds_.clear();
    scratchpadSequence_ = BVMigrationSequence();
    inboxSequence_ = BVMigrationSequence();
    somedaySequence_ = BVMigrationSequence();
    projectSequences_.clear();
}

bool BVMigrationBackupManager::backupToFileAtPath(const QString& path, QString* error)
{
    reset();
    // Must follow reset(), which drops the calendar, and precede writeDocument(), whose project
    // and task sections dereference it.
    calendar_ = EXCalendar::currentCalendar();
    // Every task and note, as in the database: the user's alone.
    EXXMLWriter writer(path, fileFactory_ ? fileFactory_ : &EXOutputFile::createPrivateReplacing);
    // The reason goes to the log in any case, and to the caller only when `error` is not null.
    // `error` is set for a failure to open; a failure while reading is logged and reported through
    // the return value alone.
    QString reason;
    if (!writer.openAutoCreating(true, &reason)) {
        platform::log(QStringLiteral("ERROR: Could not create backup file at path '%1': %2")
                          .arg(path, reason));
        if (error)
            *error = reason;
        reset();
        return false;
    }
    // The file counts as done only when both the document and the final close succeed, so the
    // result of close() replaces the earlier one.
    bool done = writeDocument(writer);
    if (done) {
        done = writer.close();
    } else {
        platform::log(
            QStringLiteral("ERROR: Could not read the repository for the backup file at path "
                           "'%1'; the file was left as it was")
                .arg(path));
        writer.cancel();
    }
    // Drops the id maps, sequences and calendar, so that nothing of the run stays in memory after
    // it ends.
    reset();
    return done;
}

// Returns early with elements still open when a section fails. That is acceptable only because the
// caller then cancels the writer instead of closing it.
bool BVMigrationBackupManager::writeDocument(EXXMLWriter& writer)
{
    writer.writeStartElement(QStringLiteral("backup"));
    // The ids are listed once and used for both contributors and tasks, so the two passes go
    // through the same list.
    const auto taskIds = BVTask::listAllWithBroker(*broker_);
    // The order is binding, and || stops at the first failure. Projects look up category ids, and
    // tasks look up contributor, category and project ids; a section moved ahead of its source
    // would find empty maps and write no references.
    if (!taskIds || !writeContributors(writer, *taskIds) || !writeCategories(writer)
        || !writeProjects(writer) || !writeTasks(writer, *taskIds))
        return false;
    writer.writeEndElement(QStringLiteral("backup"));
    return true;
}

// ---- Sections ----------------------------------------------------------------------------------

bool BVMigrationBackupManager::writeContributors(EXXMLWriter& writer,
                                                 const std::vector<int64_t>& taskIds)
{
    // Contributors have no query of their own here: they are the distinct assignee names found by
    // a full pass over the tasks.
    writer.writeStartElement(QStringLiteral("contributors"));
    const bool loaded = forEachTask(*broker_, taskIds, [&](const BVTask& task) {
        const QString name = contributorName(task);
        // Names are compared after trimming but with case intact: "Sales " and "Sales" give one
        // contributor, "sales" a second. Unassigned tasks have an empty name and add none.
        if (name.isEmpty() || localContributorIds_.contains(name))
            return;
        // Obtaining the id also writes the start tag, so the child elements and the end tag have
        // to follow this statement.
        localContributorIds_.insert(name, writeStartForElement(QStringLiteral("contributor"),
                                                               writer));
        writer.writeElementWithCDATAContent(QStringLiteral("firstNameRaw"), name);
        writeName(writer, name);
        writer.writeEndElement(QStringLiteral("contributor"));
    });
    if (!loaded)
        return false;
    writer.writeEndElement(QStringLiteral("contributors"));
    return true;
}

bool BVMigrationBackupManager::writeCategories(EXXMLWriter& writer)
{
    writer.writeStartElement(QStringLiteral("categories"));
    const auto categories = loadListed<BVCategory>(
        *broker_, BVCategory::categoryDescriptor(), BVCategory::listAllIdsWithBroker(*broker_));
    if (!categories)
        return false;
    for (const auto& category : *categories) {
        // Categories of other types are not written and get no local id, so projects and tasks
        // that point to them end up without a context entry.
        if (category->type() != BVCategory::TypeUser)
            continue;
        writeStartAndSharedPropertiesForElement(QStringLiteral("category"), writer, *category,
                                                &localCategoryIds_);
        writeName(writer, EXLocalizable::localizeName(category->name()));
        int64_t indicator = 0, color = 0;
        // One stored code becomes two values: code 4, for example, is written as indicator 3 with
        // colour 2.
        splitOldIndicator(category->indicator(), &indicator, &color);
        writer.writeElementWithEnumContent(QStringLiteral("indicatorRaw"), indicator,
                                           &Constants::indicatorMapping());
        writer.writeElementWithEnumContent(QStringLiteral("colorRaw"), color,
                                           &Constants::colorMapping());
        writer.writeEndElement(QStringLiteral("category"));
    }
    writer.writeEndElement(QStringLiteral("categories"));
    return true;
}

bool BVMigrationBackupManager::writeProjects(EXXMLWriter& writer)
{
    writer.writeStartElement(QStringLiteral("projects"));
    const auto projects = loadListed<BVProject>(*broker_, BVProject::projectDescriptor(),
                                                BVProject::listAllWithBroker(*broker_));
    if (!projects)
        return false;
    // Collected while the projects are written and emitted afterwards, because the links form a
    // section of their own, outside "projects".
    Pairs contexts; // (project local id, category local id)
    for (const auto& project : *projects) {
        // Rows of another type get no local id either, so a task that belongs to one is written
        // with an empty "projectRaw".
        if (project->type() != BVProject::TypeProject)
            continue;
        const int64_t localId = writeStartAndSharedPropertiesForElement(
            QStringLiteral("project"), writer, *project, &localProjectIds_);
        writeName(writer, EXLocalizable::localizeName(project->name()));
        writer.writeElementWithCDATAContent(QStringLiteral("shortName"), project->tag());
        writer.writeElementWithBoolContent(QStringLiteral("checklist"),
                                           project->status() == BVProject::StatusChecklist);
        writer.writeElementWithEnumContent(QStringLiteral("priorityRaw"),
                                           mapOldPriority(project->priority()),
                                           &Constants::priorityMapping());
        writer.writeElementWithEnumContent(QStringLiteral("statusRaw"),
                                           mapOldProjectStatus(project->status()),
                                           &Constants::projectStatusMapping());
        writer.writeElementWithDateContent(QStringLiteral("statusChanged"),
                                           project->statusChanged());
        writer.writeElementWithDateOnlyContent(QStringLiteral("dueRaw"),
                                               calendar_->dateOnlyForDate(project->due()));
        writer.writeElementWithCDATAContent(QStringLiteral("notes"), project->notes());
        // A project whose category was not exported is still written; it merely adds no pair.
        if (const auto category = localCategoryIds_.constFind(project->categoryRef());
            category != localCategoryIds_.constEnd())
            contexts.emplace_back(localId, *category);
        writer.writeEndElement(QStringLiteral("project"));
    }
    writer.writeEndElement(QStringLiteral("projects"));
    writeContexts(writer, QStringLiteral("projectContexts"), QStringLiteral("projectContext"),
                  QStringLiteral("project"), contexts);
    return true;
}

// Gives each listed task its place by walking the lists in display order. It has to finish before
// the first task is written, since tasks are streamed in the order of their ids rather than of
// these lists.
bool BVMigrationBackupManager::prepareSequences()
{
    const std::array<std::pair<int64_t, BVMigrationSequence*>, 3> lists = {{
        {BVTask::StatusScratchboard, &scratchpadSequence_},
        {BVTask::StatusInbox, &inboxSequence_},
        {BVTask::StatusSomeday, &somedaySequence_},
    }};
    // Appends to whatever the sequence already holds, so several lists can be chained into one. A
    // missing list means that its query failed; an empty one is fine and adds nothing.
    auto fill = [](BVMigrationSequence& sequence, const std::optional<BVTask::IdList>& ids) {
        if (!ids)
            return false;
        for (const int64_t id : *ids)
            sequence.mapNextPositionWithOid(id);
        return true;
    };
    for (const auto& [status, sequence] : lists) {
        if (!fill(*sequence, BVTask::listWithStatus(*broker_, status)))
            return false;
    }
    // A project's dated tasks come before its undated ones.
    const auto projectIds = BVProject::listAllButChecklistsWithBroker(*broker_);
    if (!projectIds)
        return false;
    for (const int64_t projectId : *projectIds) {
        // operator[] creates the sequence, so a project without tasks gets an empty one.
        BVMigrationSequence& sequence = projectSequences_[projectId];
        // The order of the two calls decides the positions: with dated tasks 7 and 9 and undated
        // task 4, the sequence runs 7, 9, 4.
        if (!fill(sequence, BVTask::listDueWithProject(*broker_, projectId, earliestDate(),
                                                       latestDate()))
            || !fill(sequence, BVTask::listNextWithProject(*broker_, projectId)))
            return false;
    }
    // Checklists are absent from the previous list and ordered differently: their items follow the
    // stored sequence, with no split by due date.
    const auto checklistIds
        = BVProject::listBySequenceWithStatus(*broker_, BVProject::StatusChecklist);
    if (!checklistIds)
        return false;
    for (const int64_t checklistId : *checklistIds) {
        if (!fill(projectSequences_[checklistId],
                  BVTask::listBySequenceWithStatusInProject(
                      *broker_, BVTask::StatusChecklistItem, checklistId)))
            return false;
    }
    return true;
}

// Here `status` is the backup's number as returned by mapOldTaskStatus(), not the one stored in
// BVTask. Passing the stored value would pick the wrong sequence, because the two differ by one.
std::optional<double> BVMigrationBackupManager::positionForTask(int64_t oid, int64_t status,
                                                                int64_t projectRef) const
{
    switch (status) {
    case 0:
        return scratchpadSequence_.positionForOid(oid);
    case 1:
        return inboxSequence_.positionForOid(oid);
    case 2:
        return somedaySequence_.positionForOid(oid);
    case 3:
    case 4: {
        // A project that prepareSequences() did not list has no entry, and its tasks get no
        // position. find() is needed because operator[] would insert an entry and cannot be used
        // in a const method.
        const auto sequence = projectSequences_.find(projectRef);
        if (sequence == projectSequences_.end())
            return std::nullopt;
        return sequence->second.positionForOid(oid);
    }
    default: // Completed, Canceled and Trash have no position
        return std::nullopt;
    }
}

bool BVMigrationBackupManager::writeTasks(EXXMLWriter& writer, const std::vector<int64_t>& taskIds)
{
    // Done before the section is opened, because every task element below asks for its position as
    // it is written.
    if (!prepareSequences())
        return false;
    writer.writeStartElement(QStringLiteral("tasks"));
    // Only the id pairs build up over the whole pass; the tasks themselves are released batch by
    // batch.
    Pairs contexts; // (task local id, category local id)
    const bool loaded = forEachTask(*broker_, taskIds, [&](const BVTask& task) {
        // No mapping is kept for tasks: the only later reference to them, the context section,
        // uses the local id returned here.
        const int64_t localId = writeStartAndSharedPropertiesForElement(QStringLiteral("task"),
                                                                        writer, task, nullptr);
        // Converted once and used twice, for "statusRaw" and for choosing the sequence of the
        // position.
        const int64_t status = mapOldTaskStatus(task.status());
        writer.writeElementWithCDATAContent(QStringLiteral("titleRaw"), task.name());
        writer.writeElementWithCDATAContent(QStringLiteral("titleCollation"),
                                            EXLocalizable::collationForString(task.name()));
        writer.writeElementWithEnumContent(QStringLiteral("priorityRaw"),
                                           mapOldPriority(task.priority()),
                                           &Constants::priorityMapping());
        writer.writeElementWithEnumContent(QStringLiteral("statusRaw"), status,
                                           &Constants::taskStatusMapping());
        writer.writeElementWithDateContent(QStringLiteral("statusChanged"), task.statusChanged());
        writer.writeElementWithDoubleNumberContent(
            QStringLiteral("position"), positionForTask(task.oid(), status, task.projectRef()));
        writer.writeElementWithBoolContent(QStringLiteral("starredRaw"), task.flagged());
        writer.writeElementWithDateOnlyContent(QStringLiteral("dueRaw"),
                                               calendar_->dateOnlyForDate(task.due()));
        writer.writeElementWithEnumContent(QStringLiteral("repeatRaw"),
                                           mapOldTaskRepeat(task.repeat()),
                                           &Constants::taskRepeatMapping());
        writer.writeElementWithEnumContent(QStringLiteral("customRepeatFrequencyRaw"),
                                           mapOldCustomRepeatFrequency(task.repeatFrequency()),
                                           &Constants::customRepeatFrequencyMapping());
        writer.writeElementWithInt64Content(QStringLiteral("customRepeatIntervalRaw"),
                                            task.repeatInterval());
        writer.writeElementWithInt64Content(QStringLiteral("customRepeatOccurrencesRaw"),
                                            task.repeatOccurrences());
        // The backup stores a reminder as separate date and time elements, where BVTask has a
        // single QDateTime.
        std::optional<EXDateOnly> reminderDate;
        std::optional<EXTimeOnly> reminderTime;
        splitOldReminder(*calendar_, task.reminder(), &reminderDate, &reminderTime);
        writer.writeElementWithDateOnlyContent(QStringLiteral("reminderDateRaw"), reminderDate);
        writer.writeElementWithTimeOnlyContent(QStringLiteral("reminderTimeRaw"), reminderTime);
        writer.writeElementWithCDATAContent(QStringLiteral("notes"), task.notes());
        // Translates the database id into the project's local id; the text is empty when the task
        // has no exported project.
        writer.writeElementWithStringContent(QStringLiteral("projectRaw"),
                                             localIdText(localProjectIds_, task.projectRef()));
        // The empty name was never inserted, so an unassigned task takes the same path as an
        // unknown name and gets an empty text.
        const auto contributor = localContributorIds_.constFind(contributorName(task));
        writer.writeElementWithStringContent(
            QStringLiteral("contributor"), contributor == localContributorIds_.constEnd()
                                               ? QString()
                                               : QString::number(*contributor));
        if (const auto category = localCategoryIds_.constFind(task.categoryRef());
            category != localCategoryIds_.constEnd())
            contexts.emplace_back(localId, *category);
        writer.writeEndElement(QStringLiteral("task"));
    });
    if (!loaded)
        return false;
    writer.writeEndElement(QStringLiteral("tasks"));
    writeContexts(writer, QStringLiteral("taskContexts"), QStringLiteral("taskContext"),
                  QStringLiteral("task"), contexts);
    return true;
}

// Writes one element per pair of object and category. The section appears even when there are no
// pairs, and each element takes a fresh local id of its own.
void BVMigrationBackupManager::writeContexts(EXXMLWriter& writer, const QString& section,
                                             const QString& element, const QString& objectKey,
                                             const Pairs& pairs)
{
    writer.writeStartElement(section);
    for (const auto& [objectId, categoryId] : pairs) {
        writeStartForElement(element, writer);
        writer.writeElementWithStringContent(objectKey, QString::number(objectId));
        writer.writeElementWithStringContent(QStringLiteral("category"),
                                             QString::number(categoryId));
        writer.writeEndElement(element);
    }
    writer.writeEndElement(section);
}

// ---- Local ids ---------------------------------------------------------------------------------

int64_t BVMigrationBackupManager::writeStartForElement(const QString& element,
                                                       EXXMLWriter& writer)
{
    // The id is returned so that the caller can record it for references. The element stays open,
    // and closing it is the caller's task.
    const int64_t localId = newLocalId();
    writer.writeStartElement(element, {{QStringLiteral("id"), QString::number(localId)}});
    return localId;
}

int64_t BVMigrationBackupManager::writeStartAndSharedPropertiesForElement(
    const QString& element, EXXMLWriter& writer, const EXPersistentObject& object,
    LocalIds* mapping)
{
    const int64_t localId = writeStartForElement(element, writer);
    // Objects without a positive database id are written like the others but stay out of the
    // mapping. Otherwise a reference of 0, for instance, could resolve to one of them.
    if (mapping && object.oid() > 0)
        mapping->insert(object.oid(), localId);
    writer.writeElementWithDateContent(QStringLiteral("userCreated"), object.created());
    writer.writeElementWithDateContent(QStringLiteral("userModified"), object.modified());
    return localId;
}

QString BVMigrationBackupManager::localIdText(const LocalIds& mapping, int64_t oid)
{
    // Uses constFind() so that a missing id is told apart from a stored one and no entry is
    // created by the lookup.
    const auto found = mapping.constFind(oid);
    return found == mapping.constEnd() ? QString() : QString::number(*found);
}

// ---- Conversions -------------------------------------------------------------------------------

int64_t BVMigrationBackupManager::mapOldPriority(int64_t priority)
{
    // Reverses the scale: 0 becomes 4, 1 becomes 3 and 4 becomes 0. Values outside 0..4 fall back
    // to the middle, 2.
    return priority >= 0 && priority <= 4 ? 4 - priority : 2;
}

int64_t BVMigrationBackupManager::mapOldProjectStatus(int64_t status)
{
    // Old 2 and 3 move up by one, and old 1 as well as unlisted values become 1. The backup's
    // number 2 is never produced from an old status.
    switch (status) {
    case 0:
        return 0;
    case 2:
        return 3;
    case 3:
        return 4;
    default:
        return 1;
    }
}

int64_t BVMigrationBackupManager::mapOldTaskStatus(int64_t status)
{
    // Shifts the range -1..6 to 0..7, so the lowest old status, -1, becomes 0. Values outside it
    // become 3.
    return status >= -1 && status <= 6 ? status + 1 : 3;
}

int64_t BVMigrationBackupManager::mapOldTaskRepeat(int64_t repeat)
{
    // The numbers 1..8 are the same on both sides; anything else, including negative values, is
    // written as 0.
    return repeat >= 1 && repeat <= 8 ? repeat : 0;
}

int64_t BVMigrationBackupManager::mapOldCustomRepeatFrequency(int64_t frequency)
{
    // Keeps 0..3 unchanged and turns everything else into 0, so an out-of-range frequency is
    // written like frequency 0.
    return frequency >= 0 && frequency <= 3 ? frequency : 0;
}

void BVMigrationBackupManager::splitOldIndicator(int64_t code, int64_t* indicator,
                                                 int64_t* color)
{
    // The lower bound is tested before the cast to size_t, which would turn a negative code into a
    // huge index. Unknown codes take the value-initialised pair (0, 0), the same result as code 0;
    // code 22 gives (20, 3). Either output pointer may be null.
    const bool known = code >= 0 && code < int64_t(kIndicatorSplit.size());
    const auto [i, c] = known ? kIndicatorSplit[size_t(code)] : std::pair<int64_t, int64_t>();
    if (indicator)
        *indicator = i;
    if (color)
        *color = c;
}

void BVMigrationBackupManager::splitOldReminder(const EXCalendar& calendar,
                                                const QDateTime& reminder,
                                                std::optional<EXDateOnly>* date,
                                                std::optional<EXTimeOnly>* time)
{
    // Both halves come from the same calendar, so date and time describe the same local moment. A
    // caller that needs only one of them may pass null for the other.
    if (date)
        *date = calendar.dateOnlyForDate(reminder);
    if (time)
        *time = calendar.timeOnlyForDate(reminder);
}
