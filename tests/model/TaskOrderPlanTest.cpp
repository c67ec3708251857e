// Moving many tasks at once against moving them one by one, on a broker that leaves modification
// dates to the caller (as a sync run's does): the same positions for every task, and no row
// written whose position ends where it stood.
#include "TaskFixture.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Holds the two things the comparison needs: a snapshot of positions and modification dates, and
// the slow way of moving, which sets the expected result. A move pairs a task id with its
// predecessor's id, where 0 asks for the first place.
class TaskOrderPlanTest : public TaskTest {
protected:
    using Moves = std::vector<std::pair<int64_t, int64_t>>;
    using Rows = std::map<int64_t, std::pair<int64_t, double>>; // oid: position, modified locally

    // Covers two neighbouring projects, since each case keeps its P tasks in firstProject and its
    // Q tasks in the next one.
    Rows rows(int64_t firstProject)
    {
        Rows result;
        EXStatement read(broker->connection());
        EXPECT_TRUE(read.prepareSQL("SELECT bv_oid, bv_sequence, bv_modified_locally FROM bv_task "
                                    "WHERE bv_project_ref IN (?, ?)"));
        read.bindInteger(firstProject);
        read.bindInteger(firstProject + 1);
        EXPECT_TRUE(read.executeForEachRow([&](EXStatement& row) {
            // Each read takes the next column, so these have to follow the order of the SELECT
            // list.
            const int64_t oid = row.readInteger();
            const int64_t position = row.readInteger();
            result[oid] = {position, row.readDouble()};
        }));
        return result;
    }

    // As an order call moved its rows before: each task loaded and moved unless it already
    // stands directly behind its predecessor.
    bool moveOneByOne(const Moves& moves)
    {
        for (const auto& [id, predecessorId] : moves) {
            // Loaded anew for every move, because an earlier move may have shifted this row and an
            // older object would not show it.
            auto task = BVTask::loadTask(*broker, id);
            if (!task)
                return false;
            // The predecessor stays null for id 0 and for an id that no row has. Both skip the
            // check below and go straight to the move, which has to cope with a missing
            // predecessor.
            auto predecessor
                = predecessorId >= 1 ? BVTask::loadTask(*broker, predecessorId) : nullptr;
            // Skipping is more than a shortcut: moving a task that already stands in place could
            // still renumber and stamp the rows behind it.
            if (predecessor && task->standsDirectlyBehind(*broker, *predecessor))
                continue;
            if (!task->moveBehindTaskWithId(*broker, predecessorId))
                return false;
        }
        return true;
    }
};

TEST_F(TaskOrderPlanTest, MovingAllAtOnceLeavesThePositionsMovingOneByOneLeaves)
{
    // Tasks of two projects, P and Q: name, project, status, position, dated. The names of a
    // case's moves: task behind predecessor; "" is none, "?" a task that does not exist.
    struct Task {
        const char* name;
        char project;
        int64_t status;
        int64_t sequence;
        bool dated = false;
    };
    struct Case {
        const char* name;
        std::vector<Task> tasks;
        // Moves apply in order, each to what the earlier ones left. With m, a, b, c, d, e at 1 to
        // 6, m behind c takes 5 and pushes d to 6 and e to 7. Then e behind a takes 3 and pushes b
        // to 4, c to 5, m to 6 and d to 7. A row that was already moved must therefore still
        // follow later gaps.
        std::vector<std::pair<const char*, const char*>> moves;
        bool worked = true; // false: left to the moves one by one, nothing written
    };
    const std::vector<Task> twoProjects = {{"a1", 'P', 2, 1}, {"a2", 'P', 2, 2}, {"a3", 'P', 3, 3},
                                           {"n1", 'P', 2, 4}, {"n2", 'P', 2, 5}, {"b1", 'Q', 2, 1},
                                           {"b2", 'Q', 2, 2}, {"m1", 'Q', 2, 3}, {"m2", 'Q', 2, 4}};
    // A long order of P, t0 to t299, with three new tasks at its front.
    static const std::vector<std::string> longNames = [] {
        std::vector<std::string> names;
        for (int i = 0; i < 300; ++i)
            names.push_back("t" + std::to_string(i));
        return names;
    }();
    std::vector<Task> longOrder = {{"x1", 'P', 2, 1}, {"x2", 'P', 2, 2}, {"x3", 'P', 2, 3}};
    // The tasks keep bare pointers into these strings, so longNames must outlive them and stay
    // unchanged. t0 starts at 1, which means that t0, t1 and t2 share their positions with x1, x2
    // and x3, and t150 stands at 151.
    for (size_t i = 0; i < longNames.size(); ++i)
        longOrder.push_back({longNames[i].c_str(), 'P', 2, int64_t(i) + 1});
    // In the interleaved case P starts as a1, a2, a3, n1, n2 at 1 to 5 and ends as a1, n1, a2, n2,
    // a3. The cases marked false are a missing task, an undated task of status 1 and a predecessor
    // of status 9. A missing predecessor is still handled, and so is a dated task of status 1.
    const std::vector<Case> cases = {
        {"a long order pushed back by different amounts, more rows than one write takes",
         longOrder,
         {{"x1", ""}, {"x2", "x1"}, {"x3", "t150"}}},
        {"every row in place", twoProjects, {{"a2", "a1"}, {"a3", "a2"}, {"b2", "b1"}}},
        {"new tasks first, as a peer's first sync sends them",
         twoProjects,
         {{"n1", ""},
          {"m1", ""},
          {"n2", "n1"},
          {"m2", "m1"},
          {"a1", "n2"},
          {"b1", "m2"},
          {"a2", "a1"}}},
        {"interleaved with the tasks already there",
         twoProjects,
         {{"n1", "a1"}, {"m1", "b1"}, {"n2", "a2"}, {"m2", "b2"}}},
        {"moves to the end", twoProjects, {{"a1", "n2"}, {"a2", "a1"}, {"b1", "m2"}}},
        {"behind a task that does not exist", twoProjects, {{"n2", "?"}, {"m1", "?"}}},
        {"the same row twice, and a task behind itself",
         twoProjects,
         {{"n1", "a1"}, {"n1", "a1"}, {"a3", "a1"}, {"a3", "a3"}, {"a3", "n1"}}},
        {"behind a task of another project", twoProjects, {{"a1", "b2"}, {"m1", "a3"}}},
        {"a gap shifting dated tasks and tasks of every open and closed status",
         {{"a", 'P', 2, 1},
          {"b", 'P', 4, 2},
          {"c", 'P', 5, 3},
          {"d", 'P', 3, 5, true},
          {"e", 'P', 2, 0, true},
          {"f", 'P', 2, 4}},
         {{"f", "a"}, {"e", "b"}, {"c", "e"}, {"d", "c"}}},
        {"two tasks sharing a position",
         {{"a", 'P', 2, 1}, {"b", 'P', 2, 2}, {"c", 'P', 2, 2}, {"d", 'P', 2, 3}},
         {{"c", "b"}, {"b", "a"}, {"d", "c"}}},
        {"a task sharing its position is moved",
         {{"a", 'P', 2, 1}, {"b", 'P', 2, 2}, {"c", 'P', 2, 2}},
         {{"b", "a"}}},
        {"a task sharing its position once its project was read",
         {{"a", 'P', 2, 1}, {"b", 'P', 2, 2}, {"c", 'P', 2, 2}},
         {{"a", ""}, {"b", "a"}}},
        {"a dated task at the same position shares none",
         {{"a", 'P', 2, 1}, {"b", 'P', 2, 2}, {"d", 'P', 2, 2, true}},
         {{"a", ""}, {"b", "a"}}},
        {"a dated task outside the main order",
         {{"a", 'P', 2, 1}, {"s", 'P', 1, 4, true}},
         {{"s", "a"}}},
        {"new tasks at the front, one sharing its place with an older task behind them",
         {{"n1", 'P', 2, 1},
          {"o1", 'P', 2, 1},
          {"n2", 'P', 2, 2},
          {"d0", 'P', 2, 1, true},
          {"o2", 'P', 2, 3},
          {"n3", 'P', 2, 3},
          {"o3", 'P', 4, 4},
          {"d5", 'P', 3, 5, true}},
         {{"n3", "n2"}}},
        {"a predecessor moved first, from another project to a lower place",
         {{"p1", 'P', 2, 1},
          {"p2", 'P', 2, 2},
          {"p3", 'P', 2, 3},
          {"p4", 'P', 2, 4},
          {"y", 'P', 2, 8},
          {"q1", 'Q', 2, 1},
          {"x", 'Q', 2, 7}},
         {{"x", "q1"}, {"y", "x"}}},
        {"a task moved from before the first gap is moved on by a later one",
         {{"m", 'P', 2, 1},
          {"a", 'P', 2, 2},
          {"b", 'P', 2, 3},
          {"c", 'P', 2, 4},
          {"d", 'P', 2, 5},
          {"e", 'P', 2, 6}},
         {{"m", "c"}, {"e", "a"}}},
        {"an undated task without a place is moved, then moved on",
         {{"a", 'P', 2, 1}, {"b", 'P', 2, 2}, {"z", 'P', 2, 0}, {"y", 'P', 2, 5}},
         {{"z", "b"}, {"y", "a"}}},
        {"a task that does not exist", twoProjects, {{"n1", "a1"}, {"?", "a1"}}, false},
        {"an undated task outside the main order",
         {{"a", 'P', 2, 1}, {"s", 'P', 1, 1}},
         {{"a", ""}, {"s", "a"}},
         false},
        {"behind a task outside the main order",
         {{"a", 'P', 2, 1}, {"s", 'P', 9, 1}},
         {{"a", "s"}},
         false},
    };
    // Moving all at once is refused while the broker stamps modification dates itself, so every
    // case below would answer nothing without this.
    broker->setAutoMaintainModified(false);
    int64_t firstProject = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets two projects of its own, 3 and 4 for the first, so rows left by earlier
        // cases cannot take part.
        firstProject += 2;
        // No predecessor becomes id 0, and 999999 is an id that no row here has.
        std::map<QString, int64_t> idOf = {{QString(), 0}, {QStringLiteral("?"), 999999}};
        for (const Task& t : c.tasks) {
            // The comparison adds 1 for 'Q' and 0 for 'P'. The position passed here does not
            // survive for a dated task, which is why it is written again below.
            auto task
                = addTask(t.name, t.status, firstProject + (t.project == 'Q'),
                          t.dated ? QDateTime::currentDateTimeUtc() : QDateTime(), t.sequence);
            idOf[t.name] = task->oid();
            // Written as found in old files: a dated task may keep a position.
            exec(QStringLiteral("UPDATE bv_task SET bv_sequence = %1, bv_modified_locally = 7 "
                                "WHERE bv_oid = %2")
                     .arg(t.sequence)
                     .arg(task->oid()));
        }
        Moves moves;
        for (const auto& [task, predecessor] : c.moves)
            moves.emplace_back(idOf.at(task), idOf.at(predecessor));
        // Every row starts with modification date 7, so a different value later shows that the row
        // was written.
        const Rows before = rows(firstProject);

        ASSERT_TRUE(broker->beginTransaction());
        // The reference run comes first and is rolled back after its result has been read, leaving
        // the same starting rows for the run under test.
        const bool movedOneByOne = moveOneByOne(moves);
        const Rows expected = rows(firstProject);
        broker->rollbackTransaction();
        // Were anything left over from the reference run, the second run would start from moved
        // tasks and could agree with it by accident.
        ASSERT_EQ(rows(firstProject), before);

        ASSERT_TRUE(broker->beginTransaction());
        const std::optional<bool> moved = BVTask::moveAllBehind(*broker, moves);
        const Rows after = rows(firstProject);
        broker->rollbackTransaction();
        // Refusing means an empty result with no row touched, so that the caller can still make
        // the moves one by one. The reference result is not checked here, as it is false itself
        // for a missing task.
        if (!c.worked) {
            EXPECT_FALSE(moved.has_value());
            EXPECT_EQ(after, before) << "nothing written";
            continue;
        }
        ASSERT_TRUE(movedOneByOne);
        // The value must be present and true: an empty one would mean the moves were refused, and
        // false that they were tried and failed.
        ASSERT_EQ(moved, std::optional<bool>(true));
        for (const auto& [oid, stored] : before) {
            // Looks the name up by id only to label failures.
            const auto& [name, id] = *std::find_if(idOf.begin(), idOf.end(),
                                                   [&](const auto& n) { return n.second == oid; });
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(after.at(oid).first, expected.at(oid).first) << "position";
            // The dates are compared with the starting rows and not with the reference run, which
            // may stamp a row that ends up where it began. Moving all at once must leave such a
            // row at 7.
            if (after.at(oid).first == stored.first)
                EXPECT_EQ(after.at(oid).second, stored.second) << "a row left as it stood";
            else
                EXPECT_NE(after.at(oid).second, stored.second) << "a moved row is modified";
        }
    }
}

TEST_F(TaskOrderPlanTest, ABrokerStampingModificationDatesIsLeftToTheMovesOneByOne)
{
    addProject(1, 1, 1);
    auto a = addTask("a", 2, 1, QDateTime(), 1);
    auto b = addTask("b", 2, 1, QDateTime(), 2);
    // Stamping is on unless a test turns it off. The same single move is acceptable otherwise, so
    // the empty result below comes from this setting, and a keeps position 1.
    ASSERT_TRUE(broker->autoMaintainModified());
    EXPECT_FALSE(BVTask::moveAllBehind(*broker, {{a->oid(), b->oid()}}).has_value());
    EXPECT_EQ(storedSequence(a), 1);
}

} // namespace

namespace {

TEST_F(TaskOrderPlanTest, AProjectsMainOrderIsReadByPositionThenCreation)
{
    // Tasks of one project: status, position and creation time as stored (SQL literals),
    // dated.
    struct Task {
        int64_t status;
        const char* sequence;
        const char* created;
        bool dated = false;
    };
    // The main order takes statuses 2 to 5 with a position above 0, dated tasks included. The
    // first case therefore lists its second, fifth, third, fourth and first task, at 1 to 5, and
    // leaves out the rows with status 1 or 6 and those at 0 or -1. In the second case, the task
    // created at 10 comes before the one created at 30, as both stand at 2.
    const struct {
        const char* name;
        std::vector<Task> tasks;
    } cases[] = {
        {"distinct positions stored out of order, some rows outside the order",
         {{2, "5", "1"}, {3, "1", "2"}, {4, "3", "3"}, {5, "4", "4"}, {2, "2", "5", true},
          {1, "6", "6"}, {6, "7", "7"}, {2, "0", "8"}, {2, "-1", "9"}}},
        {"shared positions, the later row created first",
         {{2, "2", "30"}, {2, "1", "20"}, {2, "2", "10"}, {3, "3", "5"}}},
        {"shared positions created at the same time",
         {{2, "1", "7"}, {2, "1", "7"}, {3, "2", "1"}, {2, "1", "3"}}},
        // The project's due index holds the dated one last, its status index first.
        {"a shared position created at the same time, one of the rows dated",
         {{2, "1", "7", true}, {2, "1", "7"}}},
        {"shared positions without a creation time or created before 1970",
         {{2, "2", "5"}, {2, "2", "NULL"}, {2, "2", "-5"}, {2, "1", "9"}}},
        {"a shared position created at a time stored as text",
         {{2, "2", "'x'"}, {2, "2", "5"}}},
        {"a position stored as text", {{2, "1", "1"}, {2, "'x'", "2"}, {2, "3", "3"}}},
        {"positions stored as reals", {{2, "2.5", "1"}, {2, "1", "2"}, {2, "3.25", "3"}}},
        {"no task", {}},
    };
    const auto& d = BVTask::taskDescriptor();
    int64_t project = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A project for each case keeps the lists apart, and the case without tasks reads a
        // project that has no rows at all.
        ++project;
        for (const Task& t : c.tasks) {
            auto task = addTask("t", t.status, project,
                                t.dated ? QDateTime::currentDateTimeUtc() : QDateTime());
            // Puts the literals into the statement as they are, so a row can hold NULL, text or a
            // fraction where the task object has whole numbers.
            exec(QStringLiteral("UPDATE bv_task SET bv_sequence = %1, bv_created = %2 WHERE "
                                "bv_oid = %3")
                     .arg(QLatin1String(t.sequence), QLatin1String(t.created))
                     .arg(task->oid()));
        }
        std::vector<std::pair<int64_t, int64_t>> expected;
        EXStatement read(broker->connection());
        // The expected list comes from the same database, so text, fractions and missing creation
        // times are sorted by its own rules and the test need not spell them out.
        ASSERT_TRUE(read.prepareAndExecute(
            QStringLiteral("SELECT bv_oid, bv_sequence FROM bv_task WHERE bv_project_ref = %1 "
                           "AND bv_sequence > 0 AND bv_status >= 2 AND bv_status <= 5 ORDER BY "
                           "bv_sequence, bv_created")
                .arg(project)));
        while (read.nextResult()) {
            // Read in a statement of its own because the order in which call arguments are
            // evaluated is not fixed, and the two columns could otherwise be swapped.
            const int64_t oid = read.readInteger();
            expected.emplace_back(oid, read.readInteger());
        }
        const auto rows = d.listAllIdsInMainSequenceWithProjectId(*broker, project);
        // A project without tasks must still give a result with no rows; a null result counts as a
        // failure.
        ASSERT_TRUE(rows);
        std::vector<std::pair<int64_t, int64_t>> listed;
        for (const EXResultRow& row : rows->rows())
            listed.emplace_back(row.objectForColumn(0).toLongLong(),
                                row.objectForColumn(1).toLongLong());
        // Compares ids and positions in sequence, so two rows that share a position but come in
        // the wrong order are noticed.
        EXPECT_EQ(listed, expected);
    }
}

} // namespace
