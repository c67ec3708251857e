#include "RowInterrupter.h"
#include "TaskFixture.h"

#include "storage/EXStorageError.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace {

// A small world in which every list query has something to include and something to leave
// out. Projects: 1 and 2 active, 3 planned (status 0), 4 completed (status 2).
class TaskQueriesTest : public TaskTest {
protected:
    void SetUp() override
    {
        TaskTest::SetUp();
        addProject(1, 1, 1);
        addProject(2, 1, 2);
        addProject(3, 0, 3);
        addProject(4, 2, 4);
        addCategory(10, 2);
        addCategory(11, 1);
        // Undated: name, status, project, sequence, flagged, category, priority, assignee.
        undated("A", 2, 1, 1, false, 10, 2, "Ann");
        undated("B", 2, 1, 2, true, 10, 1, "");
        undated("C", 3, 1, 3, false, 11, 2, "Bob");
        undated("D", 2, 1, 4, true, 0, 2, "Ann");
        undated("E", 4, 1, 5, false, 10, 2, "");
        undated("F", 2, 2, 1, false, 11, 1, "");
        undated("G", 2, 3, 1, false, 10, 2, "ann");
        undated("H", 2, 4, 1, false, 10, 2, "");
        undated("Z", 0, 1, 0, false, 10, 2, "");
        // Dated, inside the window [from, to].
        dated("I", 2, 1, from.addSecs(3600), false, 10, 1, "Ann");
        dated("J", 3, 2, to, true, 11, 2, "");
        dated("K", 4, 1, from.addSecs(60), false, 10, 2, "");
        dated("L", 2, 3, from.addSecs(120), false, 10, 2, "");
        dated("M", 2, 1, to.addSecs(1), false, 10, 1, "");
        dated("N", 2, 1, from, false, 11, 2, "");
    }

    void undated(const char* name, int64_t status, int64_t project, int64_t sequence,
                 bool flagged, int64_t category, int64_t priority, const char* assignee)
    {
        add(name, status, project, QDateTime(), sequence, flagged, category, priority, assignee);
    }
    void dated(const char* name, int64_t status, int64_t project, const QDateTime& due,
               bool flagged, int64_t category, int64_t priority, const char* assignee)
    {
        add(name, status, project, due, 0, flagged, category, priority, assignee);
    }
    void add(const char* name, int64_t status, int64_t project, const QDateTime& due,
             int64_t sequence, bool flagged, int64_t category, int64_t priority,
             const char* assignee)
    {
        BVTask task;
        task.setName(name);
        task.setStatus(status);
        task.setProjectRef(project);
        task.setDue(due);
        task.setSequence(sequence);
        task.setFlagged(flagged);
        task.setCategoryRef(category);
        task.setPriority(priority);
        task.setAssignedToName(assignee);
        ASSERT_TRUE(broker->persistObject(task));
        names[task.oid()] = QString::fromLatin1(name);
        oids[QString::fromLatin1(name)] = task.oid();
    }
    struct PlacedRow {
        const char* name;
        int64_t status, project, sequence;
        bool dated;
    };
    // Project 9: P1 at 1; P5 (cancelled) and P3 (in progress) tie at 3; P6 at 8 after tasks
    // outside the main order (a checklist-like status 1, status 6, a dated task with a
    // position); project 8 holds a task at 2.
    static constexpr PlacedRow kPlacedRows[] = {
        {"P1", 2, 9, 1, false}, {"P5", 5, 9, 3, false}, {"P3", 3, 9, 3, false},
        {"S1", 1, 9, 5, false}, {"S6", 6, 9, 6, false}, {"PD", 4, 9, 7, true},
        {"P6", 4, 9, 8, false}, {"O2", 2, 8, 2, false},
    };
    // Adds the rows at their positions; each master id is its id plus `masterIdOffset`, or 0.
    template <typename Rows>
    void place(const Rows& rows, int64_t masterIdOffset)
    {
        for (const PlacedRow& r : rows) {
            add(r.name, r.status, r.project, r.dated ? from : QDateTime(), 0, false, 0, 2, "");
            const int64_t oid = oids[QString::fromLatin1(r.name)];
            exec(QStringLiteral("UPDATE bv_task SET bv_sequence = %1, bv_master_id = %2 WHERE "
                                "bv_oid = %3")
                     .arg(r.sequence)
                     .arg(masterIdOffset ? oid + masterIdOffset : 0)
                     .arg(oid));
        }
    }

    QStringList named(const std::optional<BVTask::IdList>& ids)
    {
        QStringList result;
        if (!ids)
            return {"<failed>"};
        for (int64_t id : *ids)
            result.append(names.value(id, QString::number(id)));
        return result;
    }
    QStringList recordsNamed(const std::optional<std::vector<BVOidRecord>>& records)
    {
        QStringList result;
        for (const auto& r : records.value_or(std::vector<BVOidRecord>{}))
            result.append(names.value(r.getOidForColumn(0), QString::number(r.getOidForColumn(0)))
                          + ":" + QString::number(r.getOidForColumn(1)));
        return result;
    }

    const QDateTime from = QDateTime::fromSecsSinceEpoch(1773100800, Qt::UTC);
    const QDateTime to = from.addDays(1);
    QHash<int64_t, QString> names;
    QHash<QString, int64_t> oids;
};

} // namespace

TEST_F(TaskQueriesTest, ListsIncludeAndOrderWhatTheyShould)
{
    EXBroker& b = *broker;
    const struct {
        const char* query;
        std::function<std::optional<BVTask::IdList>()> run;
        QStringList expected;
    } cases[] = {
        {"my due", [&] { return BVTask::listMyDueFromDate(b, from, to); },
         {"N", "I", "J"}},
        {"flagged due", [&] { return BVTask::listFlaggedDueFromDate(b, from, to); }, {"J"}},
        {"due in project 1", [&] { return BVTask::listDueWithProject(b, 1, from, to); },
         {"N", "I"}},
        {"due in category 10", [&] { return BVTask::listDueWithCategory(b, 10, from, to); },
         {"I"}},
        {"my next, 2 per project", [&] { return BVTask::listMyNextPerProject(b, 2); },
         {"A", "B", "D", "F"}},
        {"my next, 1 per project", [&] { return BVTask::listMyNextPerProject(b, 1); },
         {"A", "B", "D", "F"}},
        {"my next, flagged only", [&] { return BVTask::listMyNextPerProject(b, 0); },
         {"B", "D"}},
        {"my next, all", [&] { return BVTask::listMyNextPerProject(b, INT64_MAX); },
         {"A", "B", "C", "D", "F"}},
        {"flagged next", [&] { return BVTask::listFlaggedNextPerProject(b, 0); }, {"B", "D"}},
        {"next in project 1", [&] { return BVTask::listNextWithProject(b, 1); },
         {"A", "B", "C", "D"}},
        {"next in category 10", [&] { return BVTask::listNextWithCategory(b, 10); },
         {"A", "B"}},
        {"due with priority 1", [&] { return BVTask::listDueWithPriority(b, 1); },
         {"I", "M"}},
        {"next with priority 1", [&] { return BVTask::listNextWithPriority(b, 1); },
         {"B", "F"}},
        {"inbox", [&] { return BVTask::listWithStatus(b, 0); }, {"Z"}},
        {"completed in project 1", [&] { return BVTask::listBySequenceWithStatusInProject(b, 4, 1); },
         {"K", "E"}},
        {"repeating", [&] { return BVTask::listRepeatingWithStatus(b, 2); }, {}},
        {"category 11", [&] { return BVTask::listWithCategory(b, 11); }, {"C", "F", "J", "N"}},
        {"project 3", [&] { return BVTask::listAllWithProject(b, 3); }, {"L", "G"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(named(c.run()), c.expected) << c.query;

    EXPECT_EQ(BVTask::countMyDueFromDate(b, from, to), 3);
    // Counted by a statement of its own: the same rows as the list, at each edge of the window.
    for (const auto& [start, end] : std::vector<std::pair<QDateTime, QDateTime>>{
             {from, to}, {from.addSecs(1), to}, {to, to.addDays(9)}, {from, to.addSecs(-1)},
             {to.addDays(1), to.addDays(2)}}) {
        EXPECT_EQ(BVTask::countMyDueFromDate(b, start, end),
                  int64_t(BVTask::listMyDueFromDate(b, start, end)->size()))
            << qPrintable(start.toString(Qt::ISODate)) << " "
            << qPrintable(end.toString(Qt::ISODate));
    }
    EXPECT_EQ(BVTask::countWithStatus(b, 2), 10);
    EXPECT_EQ(BVTask::countWithStatusInProject(b, 4, 1), 2);
    EXPECT_EQ(BVTask::countAllWithCategory(b, 10), 10);
    EXPECT_EQ(BVTask::countAllWithBroker(b), 15);
    EXPECT_EQ(BVTask::maxSequenceWithProject(b, 1, 3), 5);
    EXPECT_EQ(BVTask::maxSequenceWithProject(b, 9, 2), 0) << "an empty group";
    EXPECT_EQ(BVTask::listAllWithBroker(b)->size(), 15u);
}

TEST_F(TaskQueriesTest, RecordsPerProjectAndPerCategory)
{
    EXBroker& b = *broker;
    // Projects 1, 2 and 3 (not archived) contribute their first open placed task each.
    EXPECT_EQ(recordsNamed(BVTask::listNextAndProject(b, 1)), (QStringList{"A:1", "F:2", "G:3"}));
    EXPECT_EQ(recordsNamed(BVTask::listNextAndProject(b, 2)),
              (QStringList{"A:1", "B:1", "F:2", "G:3"}));
    // Counts by category, in category order (11 before 10).
    auto next = BVTask::listCategoryAndNextCountWithBroker(b);
    ASSERT_TRUE(next);
    ASSERT_EQ(next->size(), 2u);
    EXPECT_EQ((*next)[0], ([] { BVOidRecord r(2); r.setOid(11, 0); r.setOid(2, 1); return r; }()));
    EXPECT_EQ((*next)[1].getOidForColumn(0), 10);
    EXPECT_EQ((*next)[1].getOidForColumn(1), 2);
    auto due = BVTask::listCategoryAndDueCountFromDate(b, from, to);
    ASSERT_TRUE(due);
    ASSERT_EQ(due->size(), 2u);
    EXPECT_EQ((*due)[0].getOidForColumn(1), 2); // J and N in category 11
    EXPECT_EQ((*due)[1].getOidForColumn(1), 1); // I in category 10
}

TEST_F(TaskQueriesTest, CheaperFormsOfTheProjectAndCategoryRecordsAnswerTheSameRows)
{
    EXBroker& b = *broker;
    using Pairs = std::map<int64_t, int64_t>;
    // The first record of each project (the next task it shows), by project.
    auto firstPerProject = [](const std::optional<std::vector<BVOidRecord>>& records) {
        Pairs first;
        for (const BVOidRecord& r : records.value_or(std::vector<BVOidRecord>{}))
            first.emplace(r.getOidForColumn(1), r.getOidForColumn(0));
        return first;
    };
    // Records (category, count), leaving out ids that name no category (10 and 11 exist).
    auto countsOf = [](const std::optional<std::vector<BVOidRecord>>& records) {
        Pairs counts;
        for (const BVOidRecord& r : records.value_or(std::vector<BVOidRecord>{}))
            if (r.getOidForColumn(0) == 10 || r.getOidForColumn(0) == 11)
                counts.emplace(r.getOidForColumn(0), r.getOidForColumn(1));
        return counts;
    };
    const std::vector<std::pair<QDateTime, QDateTime>> windows = {
        {from, to}, {from.addSecs(61), to}, {to, to.addDays(9)}, {to.addDays(1), to.addDays(2)}};
    auto compare = [&](const char* world) {
        const auto first = BVTask::listFirstNextOfEachProject(b);
        ASSERT_TRUE(first) << world;
        EXPECT_EQ(firstPerProject(first), firstPerProject(BVTask::listNextAndProject(b, 1)))
            << world;
        EXPECT_EQ(first->size(), firstPerProject(first).size()) << world << ": one per project";
        EXPECT_EQ(countsOf(BVTask::countNextByCategory(b)),
                  countsOf(BVTask::listCategoryAndNextCountWithBroker(b)))
            << world;
        for (const auto& [start, end] : windows)
            EXPECT_EQ(countsOf(BVTask::countDueByCategoryFromDate(b, start, end)),
                      countsOf(BVTask::listCategoryAndDueCountFromDate(b, start, end)))
                << world << " " << qPrintable(start.toString(Qt::ISODate));
    };
    compare("as made");
    ASSERT_EQ(firstPerProject(BVTask::listFirstNextOfEachProject(b)),
              (Pairs{{1, oids["A"]}, {2, oids["F"]}, {3, oids["G"]}}));

    // Ties and strays: in project 2 an in-progress task placed before every actionable one; in
    // project 1 one sharing the first actionable task's position (the actionable one stays
    // first); in project 3 a dated task sharing the position of an undated one; tasks of a
    // project and a category that do not exist; an open task of a completed project.
    exec(QStringLiteral("UPDATE bv_task SET bv_sequence = 5 WHERE bv_oid = %1").arg(oids["F"]));
    undated("P2", 3, 2, 1, false, 10, 2, "");
    undated("P3", 2, 2, 2, false, 12, 2, "");
    undated("P4", 3, 1, 1, false, 11, 1, "");
    add("P5", 2, 3, from.addSecs(30), 1, false, 10, 2, "");
    undated("P6", 2, 99, 1, false, 10, 2, "");
    undated("P7", 2, 4, 1, false, 11, 2, "");
    add("P8", 3, 2, to, 0, false, 12, 2, "");
    EXPECT_EQ(firstPerProject(BVTask::listFirstNextOfEachProject(b)),
              (Pairs{{1, oids["A"]}, {2, oids["P2"]}, {3, oids["G"]}}));
    compare("with ties and strays");
}

TEST_F(TaskQueriesTest, AssigneeGroupsAreCaseSensitiveAndSkipEmptyNames)
{
    auto next = BVTask::listNextByAssignedWithBroker(*broker);
    ASSERT_TRUE(next);
    ASSERT_EQ(next->size(), 3u);
    EXPECT_EQ((*next)[0].title, "Ann");
    EXPECT_EQ(named((*next)[0].taskIds), (QStringList{"A", "D"}));
    EXPECT_EQ((*next)[1].title, "Bob");
    EXPECT_EQ((*next)[2].title, "ann");
    auto due = BVTask::listDueByAssignedWithBroker(*broker);
    ASSERT_TRUE(due);
    ASSERT_EQ(due->size(), 1u);
    EXPECT_EQ(named((*due)[0].taskIds), QStringList{"I"});
}

TEST_F(TaskQueriesTest, RemindersAfterAreExclusiveAndUntilInclusive)
{
    auto remind = [&](const char* name, const QDateTime& at, int64_t status) {
        auto task = BVTask::loadTask(*broker, oids[name]);
        task->setReminder(at);
        task->setStatus(status);
        ASSERT_TRUE(broker->saveObject(*task));
    };
    remind("A", from, 2);
    remind("B", from.addSecs(10), 3);
    remind("C", to, 2);
    remind("F", from.addSecs(20), 4);
    EXPECT_EQ(named(BVTask::listOpenWithReminderAfter(*broker, from, to)),
              (QStringList{"B", "C"}));
    auto external = BVTask::allForExternalReminderSyncingWithBroker(*broker);
    ASSERT_TRUE(external);
    EXPECT_TRUE(external->count(oids["E"]));
    EXPECT_FALSE(external->count(oids["Z"]));
}

TEST_F(TaskQueriesTest, MainSequenceQueriesOfAProject)
{
    const auto& d = BVTask::taskDescriptor();
    EXBroker& b = *broker;
    // Project 1's main sequence: A1 B2 C3 D4 E5 (I, K, M, N are dated: position 0).
    EXPECT_EQ(d.previousIdForSequence(b, 3, 1), oids["B"]);
    EXPECT_EQ(d.previousIdForSequence(b, 1, 1), 0);
    EXPECT_EQ(d.previousIdForSequence(b, 0, 1), 0);
    auto masters = d.listAllMasterIdsInMainSequenceWithProjectId(b, 1);
    auto ids = d.listAllIdsInMainSequenceWithProjectId(b, 1);
    ASSERT_TRUE(masters && ids);
    QStringList order;
    for (const auto& id : ids->arrayFromColumn(0))
        order.append(names[id.toLongLong()]);
    EXPECT_EQ(order, (QStringList{"A", "B", "C", "D", "E"}))
        << "ids, even after the master-id form ran on the same broker";

    // Renumbering by master id: positions 2, 2, 5 for master ids 11, 12, 13.
    exec("UPDATE bv_task SET bv_sequence = 0 WHERE bv_project_ref = 2");
    int64_t master = 11;
    for (const auto& [name, sequence] : std::vector<std::pair<const char*, int64_t>>{
             {"A", 2}, {"B", 2}, {"C", 5}}) {
        exec(QStringLiteral("UPDATE bv_task SET bv_project_ref = 2, bv_sequence = %1, "
                            "bv_master_id = %2 WHERE bv_oid = %3")
                 .arg(sequence)
                 .arg(master++)
                 .arg(oids[name]));
    }
    ASSERT_TRUE(d.normalizeMainSequenceOfMasterIdsWithProjectId(b, 2));
    EXPECT_EQ(*d.mapMasterIdsToMainSequenceWithProjectId(b, 2),
              (BVBrivantaObjectDescriptor::IdMap{{11, 2}, {12, 3}, {13, 5}}));
    EXPECT_EQ(d.previousMasterIdForSequence(b, 5, 2), 12);
}

TEST_F(TaskQueriesTest, TheTaskBeforeAPlaceIsTheHighestOfTheMainOrderAndTheLowerStatusOnATie)
{
    place(kPlacedRows, 1000);
    const auto& d = BVTask::taskDescriptor();
    const struct {
        int64_t project, sequence;
        const char* before; // "" for none
    } cases[] = {
        {9, 1, ""}, {9, 2, "P1"}, {9, 3, "P1"}, {9, 4, "P3"}, {9, 8, "P3"},
        {9, 9, "P6"}, {9, 100, "P6"}, {8, 3, "O2"}, {8, 2, ""}, {7, 5, ""}, {9, 0, ""},
    };
    for (const auto& c : cases) {
        const int64_t expected = *c.before ? oids[c.before] : 0;
        EXPECT_EQ(d.previousIdForSequence(*broker, c.sequence, c.project), expected)
            << c.project << " " << c.sequence;
        EXPECT_EQ(d.previousMasterIdForSequence(*broker, c.sequence, c.project),
                  expected ? expected + 1000 : 0)
            << c.project << " " << c.sequence;
    }
}

// A sync sending new tasks asks for the task before each one's place while it stores their master
// ids. With the memo of the main orders it gets the answers of one look-up per place: after each
// master id stored, on a tie of two statuses, in a project where two tasks of one status share a
// position, and after another connection moved a task and changed a master id between two
// transactions (which a memo kept across them would not know).
TEST_F(TaskQueriesTest, TheTaskBeforeAPlaceFromTheMemoOfMainOrdersIsTheOneLookedUp)
{
    // Projects 8 and 9 as in the test above, none synced yet; project 7: T1 and T2 (same
    // status) share position 2.
    place(kPlacedRows, 0);
    place(std::vector<PlacedRow> {{"T1", 2, 7, 2, false}, {"T2", 2, 7, 2, false},
                                  {"T3", 3, 7, 4, false}},
          0);
    const auto& d = BVTask::taskDescriptor();
    BVTaskDescriptor::MainOrderMemo memo;
    const auto answers = [&](bool memoized) {
        QStringList list;
        for (const int64_t project : {6, 7, 8, 9})
            for (const int64_t sequence : {0, 1, 2, 3, 4, 5, 8, 9, 10, 100})
                list << QString::number(
                    memoized ? d.previousMasterIdForSequence(*broker, sequence, project, memo)
                             : d.previousMasterIdForSequence(*broker, sequence, project));
        return list.join(' ').toStdString();
    };

    ASSERT_TRUE(broker->beginTransaction());
    ASSERT_TRUE(memo.keepUnlessOthersWrote(*broker));
    EXPECT_EQ(answers(true), answers(false));
    std::map<std::string, int64_t> masterIds;
    for (const char* name : {"P1", "P3", "P5", "T2", "T1", "T3", "O2", "P6"}) {
        auto task = BVTask::loadTask(*broker, oids[name]);
        ASSERT_TRUE(task);
        task->setMasterId(501 + int64_t(masterIds.size()));
        ASSERT_TRUE(broker->saveMasterId(*task));
        memo.masterIdStored(task->oid(), task->masterId());
        masterIds[name] = task->masterId();
        EXPECT_EQ(answers(true), answers(false)) << "after " << name;
    }
    EXPECT_EQ(d.previousMasterIdForSequence(*broker, 4, 9, memo), masterIds["P3"]);
    ASSERT_TRUE(broker->commitTransaction());

    auto other = db.newBroker();
    ASSERT_TRUE(other->createStatement()->prepareAndExecute(
        QStringLiteral("UPDATE bv_task SET bv_sequence = 9 WHERE bv_oid = %1").arg(oids["P5"])));
    ASSERT_TRUE(other->createStatement()->prepareAndExecute(
        QStringLiteral("UPDATE bv_task SET bv_master_id = 4242 WHERE bv_oid = %1")
            .arg(oids["O2"])));
    ASSERT_TRUE(broker->beginTransaction());
    ASSERT_TRUE(memo.keepUnlessOthersWrote(*broker));
    EXPECT_EQ(answers(true), answers(false));
    EXPECT_EQ(d.previousMasterIdForSequence(*broker, 100, 9, memo), masterIds["P5"]);
    EXPECT_EQ(d.previousMasterIdForSequence(*broker, 3, 8, memo), 4242);
    ASSERT_TRUE(broker->commitTransaction());
}

// A batch of a first sync spreads over many projects: their main orders are read in one pass over
// the tasks, and answer as those read one by one do (a tie of two statuses, two tasks of one
// status on one position, rows outside the main order, projects with no task, master ids).
TEST_F(TaskQueriesTest, MainOrdersReadInOnePassAnswerAsThoseReadOneByOne)
{
    place(kPlacedRows, 1000);
    place(std::vector<PlacedRow> {{"T1", 2, 7, 2, false}, {"T2", 2, 7, 2, false},
                                  {"T3", 3, 7, 4, false}, {"U1", 5, 40, 6, false}},
          2000);
    const auto& d = BVTask::taskDescriptor();
    std::vector<int64_t> projects;
    for (int64_t project = 6; project < 6 + 40; ++project)
        projects.push_back(project);
    BVTaskDescriptor::MainOrderMemo onePass, oneByOne;
    ASSERT_TRUE(broker->beginTransaction());
    ASSERT_TRUE(onePass.keepUnlessOthersWrote(*broker));
    ASSERT_TRUE(oneByOne.keepUnlessOthersWrote(*broker));
    ASSERT_TRUE(d.readMainOrders(*broker, projects, onePass));
    const auto answers = [&](BVTaskDescriptor::MainOrderMemo& memo) {
        QStringList list;
        for (const int64_t project : {6, 7, 8, 9, 40, 45})
            for (const int64_t sequence : {0, 1, 2, 3, 4, 5, 7, 8, 9, 100})
                list << QString::number(d.mainOrderKept(*broker, project, memo))
                            + ":"
                            + QString::number(d.previousMasterIdForSequence(*broker, sequence,
                                                                            project, memo));
        return list.join(' ').toStdString();
    };
    EXPECT_EQ(answers(onePass), answers(oneByOne));
    EXPECT_FALSE(d.mainOrderKept(*broker, 7, onePass));
    EXPECT_EQ(d.previousMasterIdForSequence(*broker, 100, 40, onePass), oids["U1"] + 2000);
    ASSERT_TRUE(broker->commitTransaction());
}

TEST_F(TaskQueriesTest, SearchFindsWordsAsTextInEveryColumnSet)
{
    auto rename = [&](const char* name, const QString& title, const QString& notes) {
        auto task = BVTask::loadTask(*broker, oids[name]);
        task->setName(title);
        task->setNotes(notes);
        ASSERT_TRUE(broker->saveObject(*task));
    };
    rename("A", QString::fromUtf8("Café or tea"), "");
    rename("I", "Buy milk", QString::fromUtf8("from the CAFE"));
    rename("B", "near the station", "(quoted \"text\")");
    rename("F", "cafeteria menu", "");

    auto search = [&](const QString& text, int64_t category) {
        const QString match = BVTask::matchExpressionForSearchText(text);
        auto due = BVTask::listDueMatching(*broker, match, category);
        auto next = BVTask::listNextMatching(*broker, match, category);
        if (!due || !next)
            return QStringList{"<failed>"};
        const QStringList found = named(due) + named(next);
        // The first tasks of the order, matched apart, answer what the stored table answers.
        const auto first = BVTask::listFirstMatchesInWindow(*broker, match, category, 100,
                                                            nullptr);
        if (named(first) != found)
            return QStringList{"<window: " + named(first).join(' ') + ">"};
        return found;
    };
    EXPECT_EQ(BVTask::matchExpressionForSearchText("buy milk"), "\"buy*\" \"milk*\" ");
    EXPECT_EQ(search("cafe", 0), (QStringList{"I", "A", "F"})) << "accents and case fold";
    EXPECT_EQ(search("cafe", 1), (QStringList{"A", "F"})) << "names only";
    EXPECT_EQ(search("cafe", 2), QStringList{"I"}) << "notes only";
    EXPECT_EQ(search("ann", 3), (QStringList{"I", "A", "D", "G"})) << "assignees only";
    EXPECT_EQ(search("or", 0), QStringList{"A"}) << "OR is a word here, not an operator";
    EXPECT_EQ(search("NEAR", 0), QStringList{"B"});
    EXPECT_EQ(search("\"text", 0), QStringList{"B"});
    EXPECT_EQ(search("(quoted", 0), QStringList{"B"});
    EXPECT_EQ(search("AND NOT", 0), QStringList{});
    EXPECT_EQ(search("", 0), QStringList{});
    EXPECT_FALSE(BVTask::listDueMatching(*broker, "x", 4)) << "no such search category";
    EXPECT_TRUE(BVTask::sqlForSearchCategory(4).isNull());
}

TEST_F(TaskQueriesTest, WalkingTheTasksInOrderFindsWhatTheSearchStatementsFind)
{
    // Ties the statements leave to SQLite: equal due and priority, equal positions in one
    // project, two projects at one position; and tasks no list shows: an unknown project, no
    // due value at all.
    addProject(5, 1, 2);
    dated("P", 2, 2, from, false, 10, 2, "Ann");
    dated("Q", 4, 1, from, false, 10, 2, "");
    undated("R", 2, 1, 2, false, 10, 2, "");
    undated("S", 2, 5, 1, false, 10, 2, "Ann");
    undated("T", 2, 5, 3, false, 10, 2, "");
    undated("U", 2, 99, 1, false, 10, 2, "");
    undated("V", 2, 1, 1, false, 10, 2, "");
    for (const QString& name : oids.keys()) {
        auto task = BVTask::loadTask(*broker, oids[name]);
        task->setNotes(name == "C" ? "one word" : "shared words");
        ASSERT_TRUE(broker->saveObject(*task));
    }
    exec(QStringLiteral("UPDATE bv_task SET bv_due = NULL WHERE bv_oid = %1").arg(oids["V"]));
    const struct {
        const char* text;
        int64_t category;
    } searches[] = {{"shared", 0}, {"words", 2}, {"ann", 3}, {"one", 0}, {"shared", 1},
                    {"nothing", 0}};
    for (const auto& search : searches) {
        const QString match = BVTask::matchExpressionForSearchText(search.text);
        const auto due = BVTask::listDueMatching(*broker, match, search.category);
        const auto next = BVTask::listNextMatching(*broker, match, search.category);
        const auto matches = BVTask::listIdsMatching(*broker, match, search.category);
        ASSERT_TRUE(due && next && matches) << search.text;
        const QStringList expected = named(due) + named(next);
        for (int64_t limit : {-1, 0, 1, 3, 6, 100}) {
            bool complete = false;
            const auto found = BVTask::listMatchesInSearchOrder(*broker, *matches, limit,
                                                                &complete);
            const QString label = QStringLiteral("%1, limit %2").arg(search.text).arg(limit);
            ASSERT_TRUE(found) << qPrintable(label);
            const qsizetype shown
                = limit < 0 ? expected.size() : std::min<qsizetype>(limit, expected.size());
            EXPECT_EQ(named(found), expected.mid(0, shown)) << qPrintable(label);
            if (limit < 0 || limit > expected.size()) {
                EXPECT_TRUE(complete) << qPrintable(label);
            }
            if (complete) {
                EXPECT_EQ(named(found), expected) << qPrintable(label);
            }
            if (limit < 0)
                continue;
            // Every task of this world lies within the first tasks of the order, so the window
            // always answers, with the same rows.
            bool windowComplete = false;
            const auto first = BVTask::listFirstMatchesInWindow(*broker, match, search.category,
                                                                limit, &windowComplete);
            ASSERT_TRUE(first) << qPrintable(label);
            EXPECT_EQ(named(first), expected.mid(0, shown)) << qPrintable(label);
            EXPECT_EQ(windowComplete, limit >= expected.size()) << qPrintable(label);
        }
    }
}

TEST_F(TaskQueriesTest, TheFirstTasksOfTheOrderAnswerASearchOnlyWhenTheyHoldItsFirstRows)
{
    // Dated tasks after every other in the due order: the window holds the world's first tasks
    // and the first of these, the rest lie beyond it.
    const int64_t window = BVTask::kSearchWindowRows;
    const int64_t added = window + 40;
    for (int64_t i = 0; i < added; ++i) {
        const QString name = QStringLiteral("W%1").arg(i);
        dated(qPrintable(name), 2, 1, to.addDays(1 + i), false, 10, 2, "");
        auto task = BVTask::loadTask(*broker, oids[name]);
        task->setNotes(QStringLiteral("every%1%2").arg(i < 30 ? " early" : "",
                                                       i >= added - 10 ? " late" : ""));
        ASSERT_TRUE(broker->saveObject(*task));
    }
    const struct {
        const char* text;
        int64_t limit;
        bool answers; // false: the window cannot tell, the whole search must run
    } cases[] = {
        {"every", 10, true},   {"every", 100, true},
        {"every", window, false}, // fewer matches in the window than asked, more may follow
        {"early", 20, true},   {"early", 30, true},
        {"early", 31, false},     // all 30 are in the window, but it cannot know there are no more
        {"late", 1, false},    {"nothing", 1, false},
        {"every", -1, false},  {"every", window + 1, false},
    };
    for (const auto& c : cases) {
        const QString match = BVTask::matchExpressionForSearchText(c.text);
        const QString label = QStringLiteral("%1, limit %2").arg(c.text).arg(c.limit);
        const QStringList expected = named(BVTask::listDueMatching(*broker, match, 0))
            + named(BVTask::listNextMatching(*broker, match, 0));
        bool complete = true;
        const auto first = BVTask::listFirstMatchesInWindow(*broker, match, 0, c.limit, &complete);
        ASSERT_EQ(bool(first), c.answers) << qPrintable(label);
        if (first) {
            EXPECT_EQ(named(first), expected.mid(0, c.limit)) << qPrintable(label);
            EXPECT_FALSE(complete) << qPrintable(label);
        }
    }

    // The window is read anew at every search: a task renamed since the last one is matched by
    // its new text.
    auto task = BVTask::loadTask(*broker, oids["W3"]);
    task->setNotes(QStringLiteral("renamed"));
    ASSERT_TRUE(broker->saveObject(*task));
    const auto renamed = BVTask::listFirstMatchesInWindow(
        *broker, BVTask::matchExpressionForSearchText("early"), 0, 29, nullptr);
    ASSERT_TRUE(renamed);
    EXPECT_FALSE(named(renamed).contains("W3"));
    EXPECT_EQ(named(BVTask::listFirstMatchesInWindow(
                  *broker, BVTask::matchExpressionForSearchText("renamed"), 2, 1, nullptr)),
              QStringList{"W3"});
}

TEST_F(TaskQueriesTest, ListsAndSearchesSeekTheirIndexes)
{
    // A list whose index no longer fits its query still answers, only reading every open task:
    // the plan of each statement it ran tells.
    EXBroker& b = *broker;
    const BVTask::IdList everyTask(oids.begin(), oids.end());
    const struct {
        const char* list;
        std::function<void()> run;
        QStringList indexes; // one per statement run, in order
        const char* absent = nullptr; // in no plan of the list
    } cases[] = {
        {"focus next tasks", [&] { BVTask::listMyNextPerProject(b, 1); },
         {"bv_task_open_project_due_idx"}},
        // Walked in the order shown: nothing sorted after.
        {"due", [&] { BVTask::listMyDueFromDate(b, from, to); },
         {"SEARCH task USING COVERING INDEX bv_task_open_dated_in_order_idx"}, "TEMP B-TREE"},
        {"flagged due", [&] { BVTask::listFlaggedDueFromDate(b, from, to); },
         {"bv_task_only_flagged_idx"}},
        {"flagged next", [&] { BVTask::listFlaggedNextPerProject(b, INT64_MAX); },
         {"bv_task_only_flagged_idx"}},
        {"a project's tasks of a status", [&] { BVTask::listWithStatusInProject(b, 2, 1); },
         {"bv_task_project_status_changed_idx"}},
        // The Projects and Categories lists: one pass over the index of open placed tasks, which
        // holds their category and project; the due counts category by category.
        {"each project's first next task", [&] { BVTask::listFirstNextOfEachProject(b); },
         {"bv_project", "SEARCH bv_task USING COVERING INDEX bv_task_status_sequence_idx"}},
        {"next tasks counted by category", [&] { BVTask::countNextByCategory(b); },
         {"bv_project", "SEARCH bv_task USING COVERING INDEX bv_task_status_sequence_idx"}},
        {"due tasks counted by category",
         [&] { BVTask::countDueByCategoryFromDate(b, from, to); },
         {"SEARCH task USING COVERING INDEX bv_task_category_ref_due_idx"}},
        // A project's order: one seek per status of the group, no row read to find the places.
        // (The group's last place first: a gap past it moves nothing.)
        {"making room in a project's order", [&] { BVTask::insertGap(b, 1, 1, 2, 3); },
         {"COVERING INDEX bv_task_project_ref_due_idx (bv_project_ref=? AND bv_due=? AND "
          "bv_status=?)",
          "bv_task_project_ref_due_idx (bv_project_ref=? AND bv_due=? AND bv_status=? AND "
          "bv_sequence>?)"}},
        {"the last place of a project's group", [&] { BVTask::maxSequenceWithProject(b, 1, 3); },
         {"COVERING INDEX bv_task_project_ref_due_idx (bv_project_ref=? AND bv_due=? AND "
          "bv_status=?)"}},
        {"the task before a place in a project's order",
         [&] { BVTask::taskDescriptor().previousIdForSequence(b, 3, 1); },
         {"bv_task_project_ref_due_idx (bv_project_ref=? AND bv_due=? AND bv_status=? AND "
          "bv_sequence>? AND bv_sequence<?)"}},
        // The words find the tasks; each is then read by its id, not the other way round.
        {"search in due tasks",
         [&] { BVTask::listDueMatching(b, BVTask::matchExpressionForSearchText("a"), 0); },
         {"SEARCH task USING INTEGER PRIMARY KEY"}},
        {"search in next tasks",
         [&] { BVTask::listNextMatching(b, BVTask::matchExpressionForSearchText("a"), 0); },
         {"SEARCH task USING INTEGER PRIMARY KEY"}},
        // A broad search walks the tasks in list order: indexes that hold the order's columns,
        // so that the walk can stop after a screenful.
        {"search by walking the tasks in order",
         [&] {
             std::vector<int64_t> sorted = everyTask;
             std::sort(sorted.begin(), sorted.end());
             BVTask::listMatchesInSearchOrder(b, sorted, -1, nullptr);
         },
         {"SEARCH bv_task USING COVERING INDEX bv_task_due_status_idx",
          "SEARCH task USING COVERING INDEX bv_task_project_ref_due_idx"}},
        // The first rows of a search: the first tasks of the same walk, their stored full-text
        // rows read by id (index 1: by docid) to drop changed ones from the window and to copy
        // missing ones into it; the words then search the window by its full-text index.
        {"search among the first tasks of the order",
         [&] {
             BVTask::listFirstMatchesInWindow(b, BVTask::matchExpressionForSearchText("a"), 0, 10,
                                              nullptr);
         },
         {"SEARCH bv_task USING COVERING INDEX bv_task_due_status_idx",
          "SEARCH task USING COVERING INDEX bv_task_project_ref_due_idx", "sqlite_master",
          "SCAN stored VIRTUAL TABLE INDEX 1:", "SCAN stored VIRTUAL TABLE INDEX 1:",
          "SCAN temp.bv_task_fts_window VIRTUAL TABLE INDEX 5:"}}, // 5: words in any column
    };
    for (const auto& c : cases) {
        SqlTrace trace(broker->session());
        c.run();
        QStringList ran = trace.statements();
        // The full-text tables' own reads of their segments are not the list's statement, and a
        // table made or dropped has no plan.
        ran.removeIf([](const QString& sql) {
            return sql.contains(QLatin1String("'main'.")) || sql.contains(QLatin1String("'temp'."))
                || sql.startsWith(QLatin1String("CREATE ")) || sql.startsWith(QLatin1String("DROP "));
        });
        ASSERT_EQ(ran.size(), c.indexes.size()) << c.list << "\n" << qPrintable(ran.join('\n'));
        for (qsizetype i = 0; i < ran.size(); ++i) {
            auto explain = broker->createStatement();
            ASSERT_TRUE(explain->prepareSQL("EXPLAIN QUERY PLAN " + ran[i])) << c.list;
            QStringList plan;
            ASSERT_TRUE(explain->executeForEachRow([&](EXStatement& s) {
                s.readInteger();
                s.readInteger();
                s.readInteger();
                plan << s.readString();
            }));
            EXPECT_TRUE(plan.join('\n').contains(c.indexes[i]))
                << c.list << "\n" << qPrintable(plan.join('\n'));
            if (c.absent) {
                EXPECT_FALSE(plan.join('\n').contains(QLatin1String(c.absent)))
                    << c.list << "\n" << qPrintable(plan.join('\n'));
            }
        }
    }
}

TEST_F(TaskTest, LoadsTellAMissingTaskFromOneThatCannotBeRead)
{
    auto task = addTask("here", 2);
    task->setMasterId(40);
    ASSERT_TRUE(broker->saveObject(*task));
    const int64_t oid = task->oid();
    struct Case {
        const char* what;
        std::function<std::shared_ptr<BVTask>(EXBroker&)> load;
        const char* interrupted; // the statement that fails to read; null: none
        EXStorageError::Code expected;
    };
    const Case cases[] = {
        {"no task with the id", [](EXBroker& b) { return BVTask::loadTask(b, 999); }, nullptr,
         EXStorageError::NotFound},
        {"no task with the master id",
         [](EXBroker& b) { return BVTask::loadTaskWithMasterId(b, 41); }, nullptr,
         EXStorageError::NotFound},
        {"the task's row cannot be read",
         [oid](EXBroker& b) { return BVTask::loadTask(b, oid); }, "FROM bv_task WHERE bv_oid = ?",
         EXStorageError::ReadFailed},
        {"the master id's look-up cannot be read",
         [](EXBroker& b) { return BVTask::loadTaskWithMasterId(b, 40); },
         "FROM bv_task WHERE bv_master_id = ?", EXStorageError::ReadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPersistenceManager::clearCache();
        std::optional<RowInterrupter> interrupt;
        if (c.interrupted)
            interrupt.emplace(broker->session(), c.interrupted, 0);
        EXPECT_EQ(c.load(*broker), nullptr);
        if (interrupt) {
            EXPECT_TRUE(interrupt->fired());
        }
        EXPECT_TRUE(EXStorageError::is(broker->lastError(), c.expected))
            << broker->lastError().code();
    }
    EXPECT_TRUE(BVTask::loadTaskWithMasterId(*broker, 40));
    EXPECT_TRUE(broker->lastError().isNull());
}
