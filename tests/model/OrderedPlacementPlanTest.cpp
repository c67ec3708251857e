// Moving many projects or categories at once against moving them one by one, as a peer's order
// call does: the same rows at the end, every column of them, and a refusal (nothing written)
// wherever one of the moves one by one fails.
#include "EntityFixture.h"

#include "model/BVOrderedPlacement.h"

#include "PinnedNow.h"

#include <map>
#include <string>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Moves = std::vector<std::pair<int64_t, int64_t>>;

class OrderedPlacementPlanTest : public EntityTest {
protected:
    // Every column of every row of `table`, joined, by id.
    std::map<int64_t, std::string> rows(const QString& table)
    {
        std::map<int64_t, std::string> result;
        auto statement = broker->createStatement();
        EXPECT_TRUE(statement->prepareSQL(QStringLiteral("SELECT * FROM ") + table));
        EXPECT_TRUE(statement->executeForEachRow([&](EXStatement& row) {
            const int columns = sqlite3_column_count(row.statement());
            QStringList values;
            for (int c = 0; c < columns; ++c)
                values << row.readString();
            result[values.front().toLongLong()] = values.join(QLatin1Char('|')).toStdString();
        }));
        return result;
    }

    // Runs the moves one by one and at once, each in a transaction that is rolled back, and
    // compares what they leave. `worked` false: the moves one by one fail, and at once they
    // must refuse (the caller then rolls back what they wrote).
    template<typename T, typename Load, typename Move>
    void compare(const BVBrivantaObjectDescriptor& descriptor, const Moves& moves, bool worked,
                 Load load, Move move)
    {
        const QString table = descriptor.tableName();
        const auto before = rows(table);
        ASSERT_TRUE(broker->beginTransaction());
        bool oneByOne = true;
        for (const auto& [id, predecessor] : moves) {
            auto object = load(*broker, id);
            if (!object || !move(*object, predecessor)) {
                oneByOne = false;
                break;
            }
        }
        const auto expected = rows(table);
        broker->rollbackTransaction();
        ASSERT_EQ(rows(table), before);
        ASSERT_EQ(oneByOne, worked);

        ASSERT_TRUE(broker->beginTransaction());
        const std::optional<bool> atOnce
            = BVOrderedPlacement<T>::moveAllBehind(*broker, descriptor, moves, load);
        const auto after = rows(table);
        broker->rollbackTransaction();
        if (!worked) {
            EXPECT_FALSE(atOnce.value_or(false));
            return;
        }
        EXPECT_EQ(atOnce, std::optional<bool>(true));
        EXPECT_EQ(after, expected);
    }
};

TEST_F(OrderedPlacementPlanTest, ProjectsMovedAtOnceEndAsMovedOneByOne)
{
    // Projects by name with their positions; moves by name: "" is the front (id 0), "-" an id
    // below 0, "?" a project that does not exist.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int64_t>> projects;
        std::vector<std::pair<const char*, const char*>> moves;
        bool worked = true;
    };
    const std::vector<std::pair<const char*, int64_t>> four
        = {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}};
    const std::vector<Case> cases = {
        {"each already behind its predecessor, as a first sync sends them",
         four,
         {{"b", "a"}, {"c", "b"}, {"d", "c"}}},
        {"to the front", four, {{"d", ""}, {"c", "-"}, {"b", "d"}}},
        {"backwards and forwards", four, {{"a", "d"}, {"d", "b"}, {"b", "a"}}},
        {"behind a project that does not exist", four, {{"c", "?"}, {"a", "c"}}},
        {"the same row twice, and behind itself", four, {{"a", "c"}, {"a", "c"}, {"b", "b"}}},
        {"positions with gaps and shared ones",
         {{"a", 1}, {"b", 1}, {"c", 5}, {"d", 9}, {"e", 0}},
         {{"e", "a"}, {"b", "c"}, {"d", ""}, {"c", "e"}}},
        {"a project that does not exist", four, {{"b", "a"}, {"?", "a"}, {"d", "a"}}, false},
    };
    PinnedNow now(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC));
    broker->setAutoMaintainModified(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM bv_project"));
        std::map<QString, int64_t> idOf
            = {{QString(), 0}, {QStringLiteral("-"), -1}, {QStringLiteral("?"), 999999}};
        for (const auto& [name, position] : c.projects) {
            auto project = addProject(QString::fromLatin1(c.name) + name, 1, 1);
            idOf[name] = project->oid();
            exec(QStringLiteral("UPDATE bv_project SET bv_sequence = %1, bv_modified_locally = 7 "
                                "WHERE bv_oid = %2")
                     .arg(position)
                     .arg(project->oid()));
        }
        Moves moves;
        for (const auto& [name, predecessor] : c.moves)
            moves.emplace_back(idOf.at(name), idOf.at(predecessor));
        compare<BVProject>(
            BVProject::projectDescriptor(), moves, c.worked, &BVProject::loadProject,
            [&](BVProject& project, int64_t id) {
                return project.moveBehindProjectWithId(*broker, id);
            });
    }
}

TEST_F(OrderedPlacementPlanTest, CategoriesMovedAtOnceEndAsMovedOneByOne)
{
    PinnedNow now(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC));
    broker->setAutoMaintainModified(false);
    const auto a = addCategory("a", 2, 1);
    const auto b = addCategory("b", 2, 2);
    const auto c = addCategory("c", 2, 3);
    const auto move = [&](BVCategory& category, int64_t id) {
        return category.moveBehindCategoryWithId(*broker, id);
    };
    compare<BVCategory>(BVCategory::categoryDescriptor(),
                        {{b->oid(), a->oid()}, {c->oid(), b->oid()}, {a->oid(), c->oid()}}, true,
                        &BVCategory::loadCategory, move);
    // A save refused at the second move (its name is no longer unique) fails it one by one.
    exec(QStringLiteral("UPDATE bv_category SET bv_name = 'a' WHERE bv_oid = %1").arg(c->oid()));
    compare<BVCategory>(BVCategory::categoryDescriptor(), {{b->oid(), a->oid()}, {c->oid(), 0}},
                        false, &BVCategory::loadCategory, move);
}

} // namespace
