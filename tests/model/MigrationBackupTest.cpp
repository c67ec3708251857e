// The XML backup export: a small repository that shows each rule of the exchange format, the
// empty repository, and failures that must leave an earlier backup as it was.
#include "model/BVMigrationBackupManager.h"

#include "LogCapture.h"
#include "ObjectManagerFixture.h"
#include "XmlFiles.h"

#include "core/LogLevel.h"

#include <QDir>
#include <QScopeGuard>
#include <QXmlStreamReader>

#include <sys/stat.h>

namespace {

// One record of a section: its "id" attribute and the texts of its child elements.
struct Record {
    QString id;
    QMap<QString, QString> fields;
    // A missing element and an empty one both give an empty string here, so a check against ""
    // cannot tell them apart. The tests that compare the whole fields map can.
    QString operator[](const char* field) const { return fields.value(QString::fromUtf8(field)); }
};

// The document read back: sections in order, each with its records; every "id" in order.
struct Backup {
    // Kept beside the map because QMap sorts its keys and would lose the order in which the
    // sections were written.
    QStringList sectionOrder;
    QMap<QString, QList<Record>> sections;
    // Gathered across the sections, not per section, so that the numbering can be checked over the
    // whole document.
    QStringList ids;
    QString error;

    // Returns a reference into this Backup, so a caller that keeps the result must also keep the
    // Backup in a variable. The static empty list gives a section that is absent something to
    // refer to, which means absent and empty sections look alike here; sectionOrder tells them
    // apart.
    const QList<Record>& operator[](const char* section) const
    {
        static const QList<Record> none;
        const auto found = sections.constFind(QString::fromUtf8(section));
        return found == sections.constEnd() ? none : *found;
    }
};

// Walks three levels of elements, section, record and field, with one loop for each.
// readNextStartElement() returns false both at the end of the enclosing element and on a parse
// error, so an error ends all the loops and is picked up once after them.
Backup readBackup(const QByteArray& contents)
{
    Backup backup;
    QXmlStreamReader reader(contents);
    // The comma expression first stores the error and then yields backup as the value to return.
    if (!reader.readNextStartElement() || reader.name() != u"backup")
        return backup.error = QStringLiteral("no backup element"), backup;
    while (reader.readNextStartElement()) {
        const QString section = reader.name().toString();
        backup.sectionOrder.append(section);
        // The lookup creates the entry even when the section holds no record. The reference stays
        // valid through the inner loops because they add nothing to the map of sections.
        QList<Record>& records = backup.sections[section];
        while (reader.readNextStartElement()) {
            Record record;
            record.id = reader.attributes().value(QStringLiteral("id")).toString();
            backup.ids.append(record.id);
            while (reader.readNextStartElement()) {
                const QString field = reader.name().toString();
                // readElementText() reads up to the field's end tag, which leaves the reader ready
                // for the next sibling. It reports an error if the field has child elements. A
                // field that occurs twice in a record keeps its last text.
                record.fields.insert(field, reader.readElementText());
            }
            records.append(record);
        }
    }
    // Without this check a document broken off half way would pass for a short one; what was read
    // before the error stays in the result.
    if (reader.hasError())
        backup.error = reader.errorString();
    return backup;
}

// Noon UTC falls on the same calendar date in Berlin, 14:00 in July, so an expected due date does
// not depend on the zone it is converted in.
QDateTime noonUtc(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0), Qt::UTC);
}

class MigrationBackupTest : public ObjectManagerTest {
protected:
    void SetUp() override
    {
        ObjectManagerTest::SetUp();
        // The export does not create this folder itself, as AMissingBackupsFolderIsNotMade checks.
        // The path is already set at this point, since member initialisers run before SetUp().
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    }

    // Stores the category through the broker, so its oid can be used as a reference afterwards.
    // The check is an EXPECT because a fatal assertion cannot be used in a function that returns a
    // value.
    std::shared_ptr<BVCategory> addCategory(const QString& name, int64_t indicator)
    {
        auto category = BVCategory::newCategoryWithType(BVCategory::TypeUser, name, indicator);
        EXPECT_TRUE(db.broker->persistObject(*category));
        return category;
    }
    std::shared_ptr<BVTask> task(const QString& name, int64_t status, int64_t project,
                                 const QDateTime& due = QDateTime())
    {
        auto task = std::make_shared<BVTask>();
        task->setName(name);
        task->setStatus(status);
        task->setProjectRef(project);
        task->setCategoryRef(toDosId);
        task->setDue(due);
        return task;
    }
    void persist(const std::shared_ptr<BVTask>& task)
    {
        EXPECT_TRUE(db.broker->persistObject(*task)) << qPrintable(task->name());
    }
    void writeEarlierBackup() { writeFile(path, earlier); }
    // The file is closed when it goes out of scope, so the contents are complete on disk before
    // the export starts. A failed assertion leaves only this helper, not the test that called it.
    static void writeFile(const QString& path, const QByteArray& contents)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    const QString path = BVMigrationBackupManager::backupPath();
    // Well-formed, but unlike anything the export writes, so finding these bytes again proves that
    // the file was not replaced.
    const QByteArray earlier = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<backup>earlier"
                               "</backup>\n";
    LogCapture log;
};

// The record whose field has the value; an empty record when none has.
Record find(const QList<Record>& records, const char* field, const QString& value)
{
    // The first match wins. When nothing matches, the empty record makes the checks that follow
    // fail on empty strings instead of stopping the test at an invalid access.
    for (const Record& record : records)
        if (record[field] == value)
            return record;
    return Record();
}

} // namespace

TEST_F(MigrationBackupTest, TheBackupFileIsInTheDocumentsFolder)
{
    EXPECT_EQ(path, QDir::homePath() + "/Documents/Backups/brivanta3-migrated-backup.bvbx");
}

TEST_F(MigrationBackupTest, AnEmptyRepositoryGivesSixEmptySections)
{
    // Written first so that the exact comparison below also shows that the old contents are
    // replaced as a whole, with nothing left behind.
    writeEarlierBackup();
    BVMigrationBackupManager manager(db.broker);
    ASSERT_TRUE(manager.backupToFileAtPath(path));
    // Compared byte by byte because parsing would hide the layout: empty sections are a start and
    // an end tag rather than one self-closing tag, and a line break follows each section but not
    // the opening backup tag.
    EXPECT_EQ(fileContents(path),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<backup><contributors></contributors>\n<categories></categories>\n"
              "<projects></projects>\n<projectContexts></projectContexts>\n"
              "<tasks></tasks>\n<taskContexts></taskContexts>\n</backup>\n");
    EXPECT_EQ(xmllintErrors(path), QString());
}

TEST_F(MigrationBackupTest, TheRepositoryInTheExchangeFormat)
{
    auto calls = addCategory("Calls", 5);
    // Code 5 of the category above splits into a known indicator and colour, while 77 is outside
    // the known codes and must fall back. The accented capital serves the check of the collation
    // name, which is expected as "elan".
    auto odd = addCategory(QString::fromUtf8("Élan"), 77);
    auto house = BVObjectManager::newProject();
    house->setName("House");
    // The scale is turned round on export: 0 becomes 4, written as Critical, and the 4 of the next
    // project becomes 0, written as Trivial.
    house->setPriority(0);
    house->setCategoryRef(calls->oid());
    house->setTag("HS");
    // These characters have to be escaped in the XML; the parsed text must equal this string
    // again.
    house->setNotes("Roof & <walls>");
    house->setDue(noonUtc(2015, 7, 4));
    ASSERT_TRUE(db.broker->persistObject(*house));
    auto done = BVObjectManager::newProject();
    done->setName("Done");
    done->setPriority(4);
    done->setStatus(BVProject::StatusCompleted);
    ASSERT_TRUE(db.broker->persistObject(*done));
    auto packing = BVObjectManager::newChecklist();
    packing->setName("Packing");
    ASSERT_TRUE(db.broker->persistObject(*packing));

    // House: two dated and three undated open tasks and a completed one.
    auto later = task("later", 2, house->oid(), noonUtc(2015, 7, 10));
    // Due before "later" but stored after it, so positions 1 and 2 can only be right if the export
    // sorts by due date and not by the order of storing.
    auto sooner = task("sooner", 3, house->oid(), noonUtc(2015, 7, 5));
    auto first = task("first", 2, house->oid());
    first->setAssignedToName("Anna");
    first->setPriority(0);
    auto second = task("second", 3, house->oid());
    // Differs from the "Anna" above only in white space at the end, so both tasks must point to
    // one contributor. Leading blanks are covered by "  Bob".
    second->setAssignedToName("Anna \n");
    second->setCategoryRef(calls->oid());
    auto third = task("third", 2, house->oid());
    third->setAssignedToName("  Bob");
    third->setPriority(7);
    auto completed = task("completed", 4, house->oid());
    // The undated tasks are expected in this order of storing, after the dated ones: first, second
    // and third get positions 3, 4 and 5.
    for (const auto& t : {later, sooner, first, second, third, completed})
        persist(t);
    // Checklist items have a status of their own in the repository but are exported as Actionable,
    // with positions that start again at 1 for the checklist.
    auto itemA = task("socks", BVTask::StatusChecklistItem, packing->oid());
    auto itemB = task("shoes", BVTask::StatusChecklistItem, packing->oid());
    persist(itemA);
    persist(itemB);
    // Outside projects: Miscellaneous and the lists of their own.
    auto inbox = task(QStringLiteral("odd ]]> name \x01 & <b>"), 0, miscellaneousId);
    inbox->setNotes("line one\nline two");
    inbox->setReminder(QDateTime(QDate(2015, 7, 4), QTime(6, 30), Qt::UTC)); // 08:30 in Berlin
    // Repeat code 8 comes out as Custom, which gives the frequency, interval and occurrences below
    // their meaning; frequency 2 is written as Monthly.
    inbox->setRepeat(8);
    inbox->setRepeatFrequency(2);
    inbox->setRepeatInterval(3);
    inbox->setRepeatOccurrences(5);
    inbox->setFlagged(true);
    auto scratch = task("scratch", -1, miscellaneousId);
    // Both codes are outside the known ones, so the repeat must fall back to Never and the
    // frequency to Daily.
    scratch->setRepeat(42);
    scratch->setRepeatFrequency(9);
    auto trash = task("trash", 6, miscellaneousId);
    for (const auto& t : {inbox, scratch, trash})
        persist(t);

    BVMigrationBackupManager manager(db.broker);
    ASSERT_TRUE(manager.backupToFileAtPath(path));
    // xmllint judges the file before the reader of this test does, so a document that only
    // QXmlStreamReader would accept fails here.
    ASSERT_EQ(xmllintErrors(path), QString());
    const Backup backup = readBackup(fileContents(path));
    ASSERT_EQ(backup.error, QString());
    EXPECT_EQ(backup.sectionOrder,
              QStringList({"contributors", "categories", "projects", "projectContexts", "tasks",
                           "taskContexts"}));
    // Local ids count from 1 in writing order across the whole document.
    for (qsizetype i = 0; i < backup.ids.size(); ++i)
        EXPECT_EQ(backup.ids[i], QString::number(i + 1));

    // Assignees merged by their trimmed name.
    const auto& contributors = backup["contributors"];
    // Three tasks carry an assignee, but two of the names are equal once trimmed. The size is a
    // fatal check since the records are looked up next, by name, which leaves their order open.
    ASSERT_EQ(contributors.size(), 2);
    const Record anna = find(contributors, "nameRaw", "Anna");
    const Record bob = find(contributors, "nameRaw", "Bob");
    EXPECT_EQ(anna["firstNameRaw"], "Anna");
    EXPECT_EQ(bob["nameCollation"], "bob");

    // Only user categories; the indicator split in two, unknown codes as Default and Gray.
    const auto& categories = backup["categories"];
    ASSERT_EQ(categories.size(), 2);
    const Record callsRecord = find(categories, "nameRaw", "Calls");
    EXPECT_EQ(callsRecord["indicatorRaw"], "Issue");
    EXPECT_EQ(callsRecord["colorRaw"], "Red");
    const Record elan = find(categories, "nameRaw", QString::fromUtf8("Élan"));
    // The collation name is in lower case and without the accent, as a sorting key needs it.
    EXPECT_EQ(elan["nameCollation"], "elan");
    EXPECT_EQ(elan["indicatorRaw"], "Default");
    EXPECT_EQ(elan["colorRaw"], "Gray");
    // The time is that of the test run and not known in advance, so only its presence is checked.
    EXPECT_FALSE(elan["userCreated"].isEmpty());

    // Miscellaneous left out; checklists in; codes as names.
    const auto& projects = backup["projects"];
    ASSERT_EQ(projects.size(), 3);
    const Record houseRecord = find(projects, "nameRaw", "House");
    // Comparing the whole map also catches a field too many or too few. The three time stamps are
    // compared with themselves: their values are left open, but a missing one still fails, because
    // the expected map contains its key.
    EXPECT_EQ(houseRecord.fields, (QMap<QString, QString>{
                                      {"userCreated", houseRecord["userCreated"]},
                                      {"userModified", houseRecord["userModified"]},
                                      {"nameRaw", "House"},
                                      {"nameCollation", "house"},
                                      {"shortName", "HS"},
                                      {"checklist", "false"},
                                      {"priorityRaw", "Critical"},
                                      {"statusRaw", "Active"},
                                      {"statusChanged", houseRecord["statusChanged"]},
                                      {"dueRaw", "2015-07-04"},
                                      {"notes", "Roof & <walls>"},
                                  }));
    const Record doneRecord = find(projects, "nameRaw", "Done");
    EXPECT_EQ(doneRecord["statusRaw"], "Completed");
    EXPECT_EQ(doneRecord["priorityRaw"], "Trivial");
    EXPECT_EQ(doneRecord["dueRaw"], "");
    const Record packingRecord = find(projects, "nameRaw", "Packing");
    EXPECT_EQ(packingRecord["checklist"], "true");
    EXPECT_EQ(packingRecord["statusRaw"], "Active");
    const auto& projectContexts = backup["projectContexts"];
    // House is the one project here that was given a user category. Both ends of the context are
    // local ids of this document, not oids of the database.
    ASSERT_EQ(projectContexts.size(), 1);
    EXPECT_EQ(projectContexts[0]["project"], houseRecord.id);
    EXPECT_EQ(projectContexts[0]["category"], callsRecord.id);

    // Tasks: dated before undated in their project, no position once completed.
    const auto& tasks = backup["tasks"];
    // Six tasks of House, two checklist items and three outside projects; completed and trashed
    // tasks are exported too.
    ASSERT_EQ(tasks.size(), 11);
    auto taskRecord = [&](const char* name) { return find(tasks, "titleRaw", name); };
    const struct {
        const char* name;
        const char* status;
        // The position as exported, with six decimals, or empty for a task that has none. Counting
        // starts again for each project and for the lists outside projects, which is why sooner,
        // socks and scratch are all at 1.
        const char* position;
    } positions[] = {
        {"sooner", "InProgress", "1.000000"}, {"later", "Actionable", "2.000000"},
        {"first", "Actionable", "3.000000"},  {"second", "InProgress", "4.000000"},
        {"third", "Actionable", "5.000000"},  {"completed", "Completed", ""},
        {"socks", "Actionable", "1.000000"},  {"shoes", "Actionable", "2.000000"},
        {"scratch", "Scratchpad", "1.000000"}, {"trash", "Trash", ""},
    };
    for (const auto& p : positions) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(taskRecord(p.name)["statusRaw"], p.status);
        EXPECT_EQ(taskRecord(p.name)["position"], p.position);
    }
    EXPECT_EQ(taskRecord("sooner")["dueRaw"], "2015-07-05");
    EXPECT_EQ(taskRecord("first")["projectRaw"], houseRecord.id);
    EXPECT_EQ(taskRecord("socks")["projectRaw"], packingRecord.id);
    EXPECT_EQ(taskRecord("first")["contributor"], anna.id);
    EXPECT_EQ(taskRecord("second")["contributor"], anna.id);
    EXPECT_EQ(taskRecord("third")["contributor"], bob.id);
    EXPECT_EQ(taskRecord("later")["contributor"], "");
    EXPECT_EQ(taskRecord("first")["priorityRaw"], "Critical");
    // Priority 7 is outside the range of 0 to 4 and is exported as the middle value.
    EXPECT_EQ(taskRecord("third")["priorityRaw"], "Medium");

    // Looked up by status because the export changes the title; no other task here has this
    // status.
    const Record inboxRecord = find(tasks, "statusRaw", "Inbox");
    // XML 1.0 does not allow the character U+0001 even when escaped, so the replacement character
    // takes its place. The "]]>", the ampersand and the tag must come back unchanged.
    const QString title = QString::fromUtf8("odd ]]> name \uFFFD & <b>");
    // The reminder is split into a date and a time in local time, so 06:30 UTC gives 08:30:00 in
    // summer. The project is empty because Miscellaneous is not exported and there is no record to
    // refer to.
    EXPECT_EQ(inboxRecord.fields,
              (QMap<QString, QString>{
                  {"userCreated", inboxRecord["userCreated"]},
                  {"userModified", inboxRecord["userModified"]},
                  {"titleRaw", title},
                  {"titleCollation", title},
                  {"priorityRaw", "Medium"},
                  {"statusRaw", "Inbox"},
                  {"statusChanged", inboxRecord["statusChanged"]},
                  {"position", "1.000000"},
                  {"starredRaw", "true"},
                  {"dueRaw", ""},
                  {"repeatRaw", "Custom"},
                  {"customRepeatFrequencyRaw", "Monthly"},
                  {"customRepeatIntervalRaw", "3"},
                  {"customRepeatOccurrencesRaw", "5"},
                  {"reminderDateRaw", "2015-07-04"},
                  {"reminderTimeRaw", "08:30:00"},
                  {"notes", "line one\nline two"},
                  {"projectRaw", ""},
                  {"contributor", ""},
              }));
    EXPECT_EQ(taskRecord("scratch")["repeatRaw"], "Never");
    EXPECT_EQ(taskRecord("scratch")["customRepeatFrequencyRaw"], "Daily");
    EXPECT_EQ(taskRecord("scratch")["reminderTimeRaw"], "");

    // Only the task in a user category has a context; ToDos gives none.
    const auto& taskContexts = backup["taskContexts"];
    ASSERT_EQ(taskContexts.size(), 1);
    EXPECT_EQ(taskContexts[0]["task"], taskRecord("second").id);
    EXPECT_EQ(taskContexts[0]["category"], callsRecord.id);
}

TEST_F(MigrationBackupTest, FailuresLeaveTheEarlierBackupAsItWas)
{
    addTask("a task");
    const QString folder = QFileInfo(path).path();
    const struct {
        const char* what;
        const char* dropTable; // or null
        // The empty document already takes 217 bytes, so with one task and its many fields a
        // budget of 300 runs out after writing has begun, not at the first byte.
        int64_t writeBudget;   // of the file written, -1 for no limit
    } cases[] = {
        {"the category list cannot be read", "bv_category", -1},
        {"the task list cannot be read", "bv_task", -1},
        {"the disk is full", nullptr, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written again for each case, so that each starts from the same file whatever the one
        // before did to it.
        writeEarlierBackup();
        // The error line looked for at the end of the pass must come from this case and not from
        // an earlier one.
        log.clear();
        BVMigrationBackupManager manager(db.broker);
        // The lambda holds the case by reference, which is sound because the manager that keeps it
        // ends with this pass of the loop.
        manager.setFileFactory([&](const QString& target) {
            return std::make_unique<FailingOutputFile>(target, c.writeBudget);
        });
        if (c.dropTable) {
            ASSERT_TRUE(db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO gone").arg(c.dropTable)));
        }
        EXPECT_FALSE(manager.backupToFileAtPath(path));
        if (c.dropTable) {
            // The table gets its name back before the results are checked, so the next case fails
            // only for its own reason. Renaming keeps the rows, which the successful export after
            // the loop relies on.
            ASSERT_TRUE(db.exec(QStringLiteral("ALTER TABLE gone RENAME TO %1").arg(c.dropTable)));
        }
        EXPECT_EQ(fileContents(path), earlier);
        // The backup must be the only entry, so no partly written or temporary file may stay
        // beside it.
        EXPECT_EQ(folderEntries(folder), QStringList{"brivanta3-migrated-backup.bvbx"});
        EXPECT_FALSE(log.lines().filter(QStringLiteral("ERROR: ")).isEmpty());
    }
    // With the table back and room on the disk the backup is written.
    BVMigrationBackupManager manager(db.broker);
    EXPECT_TRUE(manager.backupToFileAtPath(path));
    EXPECT_EQ(readBackup(fileContents(path))["tasks"].size(), 1);
}

TEST_F(MigrationBackupTest, TheBackupIsReadableByTheUserAlone)
{
    // It holds every task and note, as the database does: mode 0600 whatever the umask, also
    // where an earlier backup was readable by everyone.
    addTask("a private task");
    // With this umask a file created in the ordinary way gets 0666 without 022, that is 0644, so
    // the expected 0600 has to come from the export itself. The umask belongs to the whole
    // process; the guard restores it even when an assertion leaves the test early.
    const mode_t umaskBefore = umask(022);
    const auto restoreUmask = qScopeGuard([umaskBefore] { umask(umaskBefore); });
    for (const bool earlierBackup : {false, true}) {
        SCOPED_TRACE(earlierBackup ? "over an earlier backup of mode 0644" : "a new file");
        QFile::remove(path);
        if (earlierBackup) {
            writeEarlierBackup();
            // Set explicitly so that the second pass shows the old file's mode is not carried over
            // to the new backup.
            ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0644), 0);
        }
        BVMigrationBackupManager manager(db.broker);
        EXPECT_TRUE(manager.backupToFileAtPath(path));
        struct stat status {};
        ASSERT_EQ(stat(QFile::encodeName(path).constData(), &status), 0);
        // The mask drops the bits for the file type, which st_mode holds as well.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_EQ(readBackup(fileContents(path))["tasks"].size(), 1);
    }
}

TEST_F(MigrationBackupTest, AMissingBackupsFolderIsNotMade)
{
    const QString folder = QFileInfo(path).path();
    // SetUp() made the folder, so it has to be removed for this case.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    BVMigrationBackupManager manager(db.broker);
    QString error;
    EXPECT_FALSE(manager.backupToFileAtPath(path, &error));
    EXPECT_FALSE(error.isEmpty());
    // The caller and the log must get the same error text, so the message is built from the
    // returned string.
    EXPECT_TRUE(log.contains(
        QStringLiteral("ERROR: Could not create backup file at path '%1': %2").arg(path, error)));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(MigrationBackupTest, CodeConversions)
{
    using M = BVMigrationBackupManager;
    // Known priorities are mirrored, 4 minus the code, so 2 stays 2. The codes 5 and -1, just
    // outside either end, give the middle value 2.
    const std::pair<int64_t, int64_t> priorities[] = {{0, 4}, {2, 2}, {4, 0}, {5, 2}, {-1, 2}};
    for (const auto& [from, to] : priorities)
        EXPECT_EQ(M::mapOldPriority(from), to) << from;
    // Not a plain shift: 0 and 1 stay, 2 and 3 move up by one, and the codes beyond them or below
    // zero become 1.
    const std::pair<int64_t, int64_t> projectStatuses[] = {{0, 0}, {1, 1}, {2, 3}, {3, 4},
                                                           {4, 1}, {9, 1}, {-3, 1}};
    for (const auto& [from, to] : projectStatuses)
        EXPECT_EQ(M::mapOldProjectStatus(from), to) << from;
    // Known statuses move up by one, from -1 to 0 up to 6 to 7. Those outside give 3, the same
    // result that status 2 has, so an unknown task ends up as Actionable.
    const std::pair<int64_t, int64_t> taskStatuses[] = {{-1, 0}, {0, 1}, {3, 4}, {6, 7},
                                                        {7, 3}, {9, 3}, {-2, 3}};
    for (const auto& [from, to] : taskStatuses)
        EXPECT_EQ(M::mapOldTaskStatus(from), to) << from;
    // 8 is the last repeat code taken over as it is; 9 is the first to fall back to 0.
    EXPECT_EQ(M::mapOldTaskRepeat(8), 8);
    EXPECT_EQ(M::mapOldTaskRepeat(9), 0);
    EXPECT_EQ(M::mapOldCustomRepeatFrequency(3), 3);
    EXPECT_EQ(M::mapOldCustomRepeatFrequency(-1), 0);
    const struct {
        // The indicator is not just the code less one: 5 gives 4 and 20 gives 19, but 21 gives 21
        // and 22 gives 20. Codes from 31 up and negative ones give 0 for both parts.
        int64_t code, indicator, color;
    } indicators[] = {{0, 0, 0}, {1, 0, 3}, {5, 4, 7}, {20, 19, 6}, {21, 21, 6},
                      {22, 20, 3}, {30, 29, 1}, {31, 0, 0}, {-1, 0, 0}, {101, 0, 0}};
    for (const auto& i : indicators) {
        // Both start at -1, a value no case expects, so an output that is left unset fails even
        // where 0 is expected.
        int64_t indicator = -1, color = -1;
        M::splitOldIndicator(i.code, &indicator, &color);
        EXPECT_EQ(indicator, i.indicator) << i.code;
        EXPECT_EQ(color, i.color) << i.code;
    }
}

TEST_F(MigrationBackupTest, WithoutTraceTheExportWritesNoTaskTextToAnyLog)
{
    const auto category = addCategory(QStringLiteral("Errands downtown"), 3);
    const auto project = addProject(QStringLiteral("Tax return 2026"), category->oid());
    auto secret = task(QStringLiteral("Call the landlord about the rent"), 2, project->oid());
    secret->setAssignedToName(QStringLiteral("landlord"));
    secret->setNotes(QStringLiteral("Flat 4B, ask about the deposit"));
    persist(secret);
    const QStringList texts {"Errands downtown", "Tax return 2026", "Call the landlord",
                             "landlord", "Flat 4B"};
    // Returns the first offending line rather than a flag, so that a failure prints it. An empty
    // string means that no line holds any of the texts.
    const auto carriesText = [&](const QStringList& lines) {
        for (const QString& line : lines)
            for (const QString& text : texts)
                if (line.contains(text))
                    return line;
        return QString();
    };

    // What the export writes to standard error and the journal, as a person runs it: no sink.
    struct Outputs {
        QStringList standardError;
        QStringList journal;
    };
    // Runs one export with the outputs redirected. Each setter hands back what was installed
    // before, and these are put back in reverse order. That must happen before the return, because
    // the writers refer to the local outputs. The export is checked with EXPECT so that a failure
    // does not skip the restoring.
    const auto exportWith = [&](platform::LogLevel verbosity) {
        Outputs outputs;
        const platform::LogLevel before = platform::verbosity();
        platform::setVerbosity(verbosity);
        platform::LogSink capture = platform::setLogSink({});
        auto error = platform::setStandardErrorWriter(
            [&](const QByteArray& line) { outputs.standardError << QString::fromUtf8(line); });
        auto journal = platform::setJournalWriter(
            [&](int, const QByteArray& line) { outputs.journal << QString::fromUtf8(line); });
        BVMigrationBackupManager manager(db.broker);
        EXPECT_TRUE(manager.backupToFileAtPath(path));
        platform::setJournalWriter(std::move(journal));
        platform::setStandardErrorWriter(std::move(error));
        platform::setLogSink(std::move(capture));
        platform::setVerbosity(before);
        return outputs;
    };

    const Outputs quiet = exportWith(platform::LogLevel::Warning);
    EXPECT_EQ(carriesText(quiet.standardError), QString());
    EXPECT_EQ(carriesText(quiet.journal), QString());
    // The file itself has it all.
    EXPECT_TRUE(fileContents(path).contains("Call the landlord about the rent"));

    // Asked for, the trace shows the exported XML on standard error, and still never in the
    // journal.
    const Outputs traced = exportWith(platform::LogLevel::Trace);
    // This also proves that the capture works; without it, the empty results of the quiet run
    // could just mean that nothing was recorded.
    EXPECT_NE(carriesText(traced.standardError), QString());
    EXPECT_EQ(carriesText(traced.journal), QString());
}
