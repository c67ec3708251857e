// BVMigrationBackupManager: writes the whole repository (assignees, user categories, projects,
// checklists and tasks) into one XML backup file in an exchange format: names in place of codes,
// document-local ids, list positions and separate tables of context links.
#pragma once

#include "model/BVMigrationSequence.h"
#include "values/EXCalendar.h"
#include "values/EXXMLWriter.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class EXBroker;
class EXPersistentObject;

// The document: the declaration, then "backup" holding "contributors", "categories",
// "projects", "projectContexts", "tasks" and "taskContexts" in this order; every element is
// always written (empty for an absent value); local ids count from 1 across the document.
// Tasks are read in bulk, a batch at a time, and the document is streamed to the file.
class BVMigrationBackupManager {
public:
    // Reads through `broker` (never null), normally the user broker.
    explicit BVMigrationBackupManager(std::shared_ptr<EXBroker> broker);

    // Where the backup command writes: "brivanta3-migrated-backup.bvbx" in the folder "Backups"
    // of the documents folder (which the export does not create).
    static QString backupPath();

    // Writes the whole document to `path`. True when it is complete and in place. On any failure
    // (the file cannot be made, a list query or load fails, a write fails) false, and the file
    // at the path stays as it was: the document replaces it only once it is complete, readable by
    // the user alone. `error` (optional) receives the reason when the file cannot be made.
    bool backupToFileAtPath(const QString& path, QString* error = nullptr);

    // Tests write through other files (to make writing fail); null restores the real file, one
    // of mode 0600.
    void setFileFactory(EXXMLWriter::FileFactory factory) { fileFactory_ = std::move(factory); }

    // ---- The conversions of the system's codes into the exchange format's numbers ----------
    // 0 Critical .. 4 Trivial become 4 .. 0; anything else 2 (Medium).
    static int64_t mapOldPriority(int64_t priority);
    // 0 -> 0, 1 -> 1, 2 -> 3, 3 -> 4; anything else (a checklist's 9 too) 1 (Active).
    static int64_t mapOldProjectStatus(int64_t status);
    // -1 .. 6 become 0 .. 7; anything else (a checklist item's 9 too) 3 (Actionable).
    static int64_t mapOldTaskStatus(int64_t status);
    // 1 .. 8 unchanged; anything else 0 (Never).
    static int64_t mapOldTaskRepeat(int64_t repeat);
    // 0 .. 3 unchanged; anything else 0 (Daily).
    static int64_t mapOldCustomRepeatFrequency(int64_t frequency);
    // The single indicator code 0..30 as an indicator and a colour number; any other code gives
    // 0 and 0 (Default, Gray). Either out-argument may be null.
    static void splitOldIndicator(int64_t code, int64_t* indicator, int64_t* color);
    // The reminder's day and time of day in `calendar`; both absent for no reminder. Either
    // out-argument may be null.
    static void splitOldReminder(const EXCalendar& calendar, const QDateTime& reminder,
                                 std::optional<EXDateOnly>* date,
                                 std::optional<EXTimeOnly>* time);

private:
    using LocalIds = QHash<int64_t, int64_t>; // object id -> local id
    using Pairs = std::vector<std::pair<int64_t, int64_t>>;

    void reset();
    bool writeDocument(EXXMLWriter& writer);
    bool writeContributors(EXXMLWriter& writer, const std::vector<int64_t>& taskIds);
    bool writeCategories(EXXMLWriter& writer);
    bool writeProjects(EXXMLWriter& writer);
    bool writeTasks(EXXMLWriter& writer, const std::vector<int64_t>& taskIds);
    bool prepareSequences();
    void writeContexts(EXXMLWriter& writer, const QString& section, const QString& element,
                       const QString& objectKey, const Pairs& pairs);

    int64_t newLocalId() { return ++maxLocalId_; }
    // The element's start tag with the attribute "id" holding a new local id, which it answers.
    int64_t writeStartForElement(const QString& element, EXXMLWriter& writer);
    // The same for a stored object (the local id recorded in `mapping` when given), followed by
    // its "userCreated" and "userModified".
    int64_t writeStartAndSharedPropertiesForElement(const QString& element, EXXMLWriter& writer,
                                                    const EXPersistentObject& object,
                                                    LocalIds* mapping);
    // The local id recorded for the key as a decimal text; empty when none.
    static QString localIdText(const LocalIds& mapping, int64_t oid);
    std::optional<double> positionForTask(int64_t oid, int64_t status, int64_t projectRef) const;

    std::shared_ptr<EXBroker> broker_;
    EXXMLWriter::FileFactory fileFactory_;
    std::optional<EXCalendar> calendar_; // taken when an export starts
    int64_t maxLocalId_ = 0;
    QHash<QString, int64_t> localContributorIds_; // trimmed assignee name -> local id
    LocalIds localCategoryIds_;
    LocalIds localProjectIds_;
    BVMigrationSequence scratchpadSequence_;
    BVMigrationSequence inboxSequence_;
    BVMigrationSequence somedaySequence_;
    std::unordered_map<int64_t, BVMigrationSequence> projectSequences_; // by project id
};
