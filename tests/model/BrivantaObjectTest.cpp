/*
 * Runs the database operations of an object descriptor against a small entity of its own, in
 * tables created for each test: renumbering and shifting positions, lookups by id, master id and
 * name, change windows, and merging two copies. The descriptor defines the table and the
 * operations; the fixture opens the database and adds rows, and tests read positions back in the
 * order of the row ids. The broker's switch for maintaining modification times is shared state
 * that several tests set on purpose. Batch writes are checked against sums done by hand or against
 * single writes of the same positions.
 */
#include "model/BVBrivantaObject.h"
#include "model/BVBrivantaObjectDescriptor.h"
#include "storage/EXBroker.h"
#include "storage/EXDeletedSyncedObject.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXStatement.h"
#include "storage/NXSessionFactory.h"

#include "PinnedNow.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

namespace {

// Describes the table bv_thing: the inherited fields followed by name. Thing binds and reads its
// values by place, so a field added here must take the same place in both of those methods.
// createTransient() is defined further down because it needs the complete Thing.
class ThingDescriptor : public BVBrivantaObjectDescriptor {
public:
    ThingDescriptor()
    {
        setName("thing");
        setTag(7);
        addFieldWithName("name", EXFieldTypeString);
    }
    std::shared_ptr<EXPersistentObject> createTransient() const override;
};

// A minimal entity: a name that merges with the sort position.
class Thing : public BVBrivantaObject {
public:
    static const ThingDescriptor& thingDescriptor()
    {
        static const ThingDescriptor descriptor;
        return descriptor;
    }
    const EXPersistentObjectDescriptor& descriptor() const override { return thingDescriptor(); }
    std::shared_ptr<EXPersistentObject> createTransientCopy() const override
    {
        return std::make_shared<Thing>();
    }
    void copyValuesFromObject(const EXPersistentObject& other) override
    {
        BVBrivantaObject::copyValuesFromObject(other);
        // An object of another type gives its inherited values and leaves name as it was.
        if (const auto* thing = dynamic_cast<const Thing*>(&other))
            name = thing->name;
    }
    void bindValuesToStatement(EXStatement& s) const override
    {
        // The inherited values must come first, in the order of the fields; binding name earlier
        // would put values into the wrong columns.
        BVBrivantaObject::bindValuesToStatement(s);
        s.bindString(name);
    }
    bool loadValuesFromResultRow(EXStatement& s) override
    {
        // Reads the inherited columns, which leaves the statement at name. name is read even when
        // this returns false, and the result is passed on.
        const bool loaded = BVBrivantaObject::loadValuesFromResultRow(s);
        name = s.readString();
        return loaded;
    }
    QString name;

protected:
    void adoptMergedValuesFromObject(const BVBrivantaObject& other) override
    {
        BVBrivantaObject::adoptMergedValuesFromObject(other);
        // The cast is unchecked, so a merge has to be between two Things.
        name = static_cast<const Thing&>(other).name;
    }
};

std::shared_ptr<EXPersistentObject> ThingDescriptor::createTransient() const
{
    return std::make_shared<Thing>();
}

class BrivantaObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.open("model.sql"));
        broker = db.broker;
        ASSERT_TRUE(EXPersistenceManager::createSchemaPart(d));
        // Deletions of synced rows are recorded in a table of their own, because the row itself is
        // gone by the time they are asked for.
        ASSERT_TRUE(EXPersistenceManager::createSchemaPart(
            EXDeletedSyncedObject::deletedSyncedObjectDescriptor()));
    }
    void TearDown() override
    {
        broker.reset();
        db.close();
    }
    // Saves a new row and returns the object, whose oid is then known. A master id of 0 marks a
    // row that has not been synced, and several rows may share it.
    std::shared_ptr<Thing> add(const QString& name, int64_t sequence, int64_t masterId = 0)
    {
        auto thing = std::make_shared<Thing>();
        thing->name = name;
        thing->setSequence(sequence);
        thing->setMasterId(masterId);
        EXPECT_TRUE(broker->persistObject(*thing));
        return thing;
    }
    // Gives positions in the order of the rows' ids, not sorted by position, so entry i belongs to
    // the i-th row added.
    std::vector<int64_t> sequences()
    {
        std::vector<int64_t> result;
        EXStatement s(broker->connection());
        s.prepareAndExecute("SELECT bv_sequence FROM bv_thing ORDER BY bv_oid");
        while (s.nextResult())
            result.push_back(s.readInteger());
        return result;
    }
    std::vector<int64_t> column(const EXResultSet& set, int index)
    {
        std::vector<int64_t> values;
        for (const auto& value : set.arrayFromColumn(index))
            values.push_back(value.toLongLong());
        return values;
    }

    const ThingDescriptor& d = Thing::thingDescriptor();
    TestDatabase db;
    std::shared_ptr<EXBroker> broker;
};

} // namespace

TEST_F(BrivantaObjectTest, SequenceIsIndexedAndRoundTrips)
{
    EXPECT_EQ(d.fieldAtIndex(6).name(), "sequence");
    EXPECT_TRUE(d.fieldAtIndex(6).indexed());
    auto thing = add("a", 12);
    auto loaded = std::dynamic_pointer_cast<Thing>(broker->loadObjectForDescriptor(d, thing->oid()));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->sequence(), 12);
    EXPECT_EQ(loaded->name, "a");
}

TEST_F(BrivantaObjectTest, NormalizingKeepsOrderAndWritesAsFewRowsAsPossible)
{
    // Each row takes the larger of its own position and the previous result plus 1. For 1, 3, 3,
    // 7, 7: 1 and 3 stay, the second 3 becomes 4, 7 is beyond 4 and stays, the second 7 becomes 8.
    // The lists are in the order of adding, so {5, 0} ends as {5, 1}.
    const struct {
        std::vector<int64_t> before, after;
    } cases[] = {
        {{0, 0, 0}, {1, 2, 3}},
        {{1, 3, 3, 7, 7}, {1, 3, 4, 7, 8}},
        {{}, {}},
        {{5, 0}, {5, 1}}, // the unplaced row sorts first and takes position 1
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(EXPersistenceManager::executeSchemaStatement("DELETE FROM bv_thing"));
        for (int64_t sequence : c.before)
            add("t", sequence);
        broker->setAutoMaintainModified(false);
        auto result = d.normalizeSequenceWithBroker(*broker);
        // Switched back on before the checks, so the rows of the next case are added under the
        // same setting as those of the first.
        broker->setAutoMaintainModified(true);
        ASSERT_TRUE(result) << "an empty table gives an empty result, not a failure";
        EXPECT_EQ(sequences(), c.after);
        EXPECT_EQ(result->countRows(), int(c.before.size()));
    }
}

TEST_F(BrivantaObjectTest, NormalizingManyRowsWritesEveryRowThatMoves)
{
    // More rows move than one write takes at once, by one amount and by several.
    const auto run = [](int64_t first, int64_t count) {
        std::vector<int64_t> positions;
        for (int64_t i = 0; i < count; ++i)
            positions.push_back(first + i);
        return positions;
    };
    const auto join = [](std::initializer_list<std::vector<int64_t>> parts) {
        std::vector<int64_t> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // In the third case the three 1s become 1, 2, 3, which pushes 2 to 151 back by two, to 4 to
    // 153. 160 lies beyond that and stays, the second 160 becomes 161, and 161 to 300 move by one,
    // to 162 to 301.
    const struct {
        const char* name;
        std::vector<int64_t> before, after; // after: the positions in order
    } cases[] = {
        {"a shared first place pushes the whole run back by one", join({{1}, run(1, 299)}),
         run(1, 300)},
        {"every row unplaced", std::vector<int64_t>(300, 0), run(1, 300)},
        {"two runs pushed back by different amounts",
         join({{1, 1, 1}, run(2, 150), {160, 160}, run(161, 140)}),
         join({{1, 2, 3}, run(4, 150), {160, 161}, run(162, 140)})},
    };
    broker->setAutoMaintainModified(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(EXPersistenceManager::executeSchemaStatement("DELETE FROM bv_thing"));
        ASSERT_TRUE(broker->beginTransaction());
        std::vector<int64_t> oids;
        for (int64_t sequence : c.before)
            oids.push_back(add("t", sequence)->oid());
        ASSERT_TRUE(broker->commitTransaction());
        auto result = d.normalizeSequenceWithBroker(*broker);
        ASSERT_TRUE(result);
        EXPECT_EQ(column(*result, 1), c.after) << "the answer";
        // Each row stored where the answer places it.
        std::map<int64_t, int64_t> answered;
        for (const EXResultRow& row : result->rows())
            answered[row.objectForColumn(0).toLongLong()] = row.objectForColumn(1).toLongLong();
        // Compared by id through the map, because the answer is in order of position and this list
        // in order of id. The sizes are checked before entries are read by index.
        const std::vector<int64_t> stored = sequences();
        ASSERT_EQ(stored.size(), oids.size());
        for (size_t i = 0; i < oids.size(); ++i)
            EXPECT_EQ(stored[i], answered[oids[i]]) << "row " << i;
    }
}

TEST_F(BrivantaObjectTest, ShiftingManyPositionsMovesEachListedRowByItsAmountOnce)
{
    using Shifts = std::vector<std::pair<int64_t, int64_t>>; // (row index, amount)
    const auto many = [](int64_t count, const std::function<int64_t(int64_t)>& amount) {
        Shifts shifts;
        for (int64_t i = 0; i < count; ++i)
            shifts.emplace_back(i, amount(i));
        return shifts;
    };
    // Row i starts at position 10 + i, so -10 takes row 0 to 0 and -5 takes row 2 from 12 to 7.
    // With 128 rows to a statement, 300 rows of one amount fill two and part of a third. i % 3 - 1
    // gives -1, 0, 1 in turn, so rows to leave alone lie between rows to move.
    const struct {
        const char* name;
        int64_t rows;
        Shifts shifts;
    } cases[] = {
        {"one row of three", 3, {{1, 4}}},
        {"a row moved to 0 and one moved forward", 3, {{0, -10}, {2, -5}}},
        {"an amount of 0 writes nothing", 2, {{0, 0}, {1, 3}}},
        {"an id with no row", 2, {{7, 3}}},
        {"one amount, more rows than one statement takes", 300,
         many(300, [](int64_t) { return 1; })},
        {"exactly one statement's worth", 128, many(128, [](int64_t) { return 2; })},
        {"amounts mixed among the ids", 300, many(300, [](int64_t i) { return i % 3 - 1; })},
        {"every row its own amount", 40, many(40, [](int64_t i) { return i + 1; })},
    };
    using Stamp = BVBrivantaObjectDescriptor::ShiftStamp;
    // No row has this time from being added, so finding it below shows that the shift wrote it.
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(2000000000, Qt::UTC);
    // Every form on one broker: each keeps statements of its own.
    for (const Stamp form : {Stamp::None, Stamp::Modified, Stamp::ModifiedLocally})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", stamp form " << int(form));
            ASSERT_TRUE(EXPersistenceManager::executeSchemaStatement("DELETE FROM bv_thing"));
            std::vector<int64_t> oids;
            ASSERT_TRUE(broker->beginTransaction());
            for (int64_t i = 0; i < c.rows; ++i)
                oids.push_back(add("t", 10 + i)->oid());
            ASSERT_TRUE(broker->commitTransaction());
            std::vector<int64_t> expected = sequences();
            std::vector<bool> moved(oids.size(), false);
            Shifts shifts;
            for (const auto& [index, amount] : c.shifts) {
                const bool stored = index < c.rows;
                // An index beyond the rows becomes an id that no row has; such a pair must be
                // passed over without failing the call.
                shifts.emplace_back(stored ? oids[size_t(index)] : 999999, amount);
                // An amount of 0 is not a move, so the row must keep its old stamps as well as its
                // position.
                if (stored && amount != 0) {
                    expected[size_t(index)] += amount;
                    moved[size_t(index)] = true;
                }
            }
            ASSERT_TRUE(broker->beginTransaction());
            ASSERT_TRUE(d.shiftSequencesForIds(*broker, shifts, form, stamp));
            ASSERT_TRUE(broker->commitTransaction());
            EXPECT_EQ(sequences(), expected);
            EXStatement read(broker->connection());
            ASSERT_TRUE(read.prepareAndExecute(
                "SELECT bv_modified, bv_modified_locally FROM bv_thing ORDER BY bv_oid"));
            for (size_t i = 0; read.nextResult(); ++i) {
                // The two reads follow the order of the selected columns, so both are made for
                // each row before the comparison.
                const bool modified = read.readTimestamp() == stamp;
                const bool modifiedLocally = read.readTimestamp() == stamp;
                // Under Stamp::None neither column may hold the stamp; each of the other two forms
                // sets its own column and leaves the other.
                EXPECT_EQ(modified, moved[i] && form == Stamp::Modified) << "row " << i;
                EXPECT_EQ(modifiedLocally, moved[i] && form == Stamp::ModifiedLocally)
                    << "row " << i;
            }
        }
}

TEST_F(BrivantaObjectTest, WritingManyPositionsByMasterIdLeavesWhatWritingThemOneByOneLeaves)
{
    // Rows by master id (0: never synced); positions as (master id, position) in order.
    using Positions = std::vector<std::pair<int64_t, int64_t>>;
    const auto numbered = [](int64_t count) {
        std::vector<int64_t> masters;
        for (int64_t i = 1; i <= count; ++i)
            masters.push_back(i * 10);
        return masters;
    };
    const auto every = [](int64_t count, const std::function<int64_t(int64_t)>& position) {
        Positions positions;
        for (int64_t i = 1; i <= count; ++i)
            positions.emplace_back(i * 10, position(i));
        return positions;
    };
    // No expected values are listed: each case is first written one position at a time, and that
    // outcome is the measure. With 10 listed twice, 5 is overwritten by 8; a master id on two rows
    // moves both to 9; master id 0 takes both unsynced rows to 4.
    const struct {
        const char* name;
        std::vector<int64_t> masters;
        Positions positions;
    } cases[] = {
        {"one row of three", {10, 20, 30}, {{20, 7}}},
        {"a master id no row holds", {10, 20}, {{99, 7}, {10, 3}}},
        {"a master id on two rows", {10, 20, 20, 30}, {{20, 9}, {30, 1}}},
        {"a master id listed twice: the later position stays", {10, 20}, {{10, 5}, {20, 6}, {10, 8}}},
        {"the never-synced rows", {0, 10, 0}, {{0, 4}}},
        {"more rows than one statement takes", numbered(300),
         every(300, [](int64_t i) { return 301 - i; })},
        {"exactly one statement's worth", numbered(128), every(128, [](int64_t i) { return i * 2; })},
        {"one more than a statement's worth", numbered(129), every(129, [](int64_t i) { return -i; })},
    };
    // Both ways of writing must read the same clock, or the modification times would differ
    // although the positions agree.
    const PinnedNow pinned(QDateTime::fromSecsSinceEpoch(2000000000, Qt::UTC));
    const auto stored = [&] {
        std::vector<std::pair<int64_t, double>> rows;
        EXStatement s(broker->connection());
        s.prepareAndExecute("SELECT bv_sequence, bv_modified FROM bv_thing ORDER BY bv_oid");
        while (s.nextResult()) {
            // Read into a variable first: as two arguments of one call, the reads could happen in
            // either order and mix up the columns.
            const int64_t sequence = s.readInteger();
            rows.emplace_back(sequence, s.readDouble());
        }
        return rows;
    };
    // Both forms on one broker: each keeps statements of its own.
    for (const bool stamping : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (stamping ? ", stamping" : ""));
            broker->setAutoMaintainModified(true);
            ASSERT_TRUE(EXPersistenceManager::executeSchemaStatement("DELETE FROM bv_thing"));
            ASSERT_TRUE(broker->beginTransaction());
            for (size_t i = 0; i < c.masters.size(); ++i)
                add("t", int64_t(i) + 1, c.masters[i]);
            ASSERT_TRUE(broker->commitTransaction());
            // Gives the rows a known old time that differs from the pinned one, so a stamp that is
            // written and one that is left out can be told apart.
            ASSERT_TRUE(EXPersistenceManager::executeSchemaStatement(
                "UPDATE bv_thing SET bv_modified = 1000"));
            broker->setAutoMaintainModified(stamping);
            const auto before = stored();

            ASSERT_TRUE(broker->beginTransaction());
            for (const auto& [masterId, position] : c.positions)
                ASSERT_TRUE(d.updateSequenceForMasterId(*broker, position, masterId));
            const auto expected = stored();
            // The single writes are undone once their outcome is taken, so that the batch write
            // starts from the same rows; the comparison with before makes sure of it.
            broker->rollbackTransaction();
            ASSERT_EQ(stored(), before);

            ASSERT_TRUE(broker->beginTransaction());
            ASSERT_TRUE(d.updateSequencesForMasterIds(*broker, c.positions));
            EXPECT_EQ(stored(), expected);
            broker->rollbackTransaction();
        }
}

TEST_F(BrivantaObjectTest, NormalizingPushesDuplicatesBehindTheirPredecessor)
{
    add("a", 1);
    add("b", 3);
    add("c", 3);
    // Already in place: after 1, 3 and 4, position 7 is free, so this row's modification time must
    // not change.
    auto untouched = add("d", 7);
    add("e", 7);
    const QDateTime before = std::dynamic_pointer_cast<Thing>(
                                 broker->loadObjectForDescriptor(d, untouched->oid()))
                                 ->modified();
    // A row written again would carry a later stamp.
    const PinnedNow later(EXCalendar::now().addSecs(1));
    auto result = d.normalizeSequenceWithBroker(*broker);
    ASSERT_TRUE(result);
    EXPECT_EQ(column(*result, 1), (std::vector<int64_t>{1, 3, 4, 7, 8}));
    EXPECT_EQ(sequences(), (std::vector<int64_t>{1, 3, 4, 7, 8}));
    auto after = std::dynamic_pointer_cast<Thing>(broker->loadObjectForDescriptor(d, untouched->oid()));
    EXPECT_EQ(after->modified(), before) << "rows already in place are not written";

    // The master-id form updates rows sharing a master id together.
    ASSERT_TRUE(EXPersistenceManager::executeSchemaStatement("UPDATE bv_thing SET bv_sequence = 0"));
    // Positions 1 to 5 are handed out in turn, and each write by master id 0 reaches all five
    // rows, so the last one leaves 5 in each.
    auto byMaster = d.normalizeSequenceWithMasterIdsWithBroker(*broker);
    ASSERT_TRUE(byMaster);
    EXPECT_EQ(sequences(), (std::vector<int64_t>(5, 5))) << "all unsynced rows share master id 0";
}

TEST_F(BrivantaObjectTest, GapsLookupsAndMaps)
{
    auto a = add("a", 3, 30);
    auto b = add("b", 5, 50);
    auto c = add("c", 6, 60);
    // Moves positions from 5 upward by 1: 3 stays, 5 becomes 6 and 6 becomes 7.
    ASSERT_TRUE(d.insertGap(*broker, 1, 5));
    EXPECT_EQ(sequences(), (std::vector<int64_t>{3, 6, 7}));

    // A lookup that finds nothing gives 0 instead of an id. The same holds for a predecessor, as
    // no row lies before position 3 or 0.
    EXPECT_EQ(d.getIdForMasterId(*broker, 50), b->oid());
    EXPECT_EQ(d.getIdForMasterId(*broker, 99), 0);
    EXPECT_FALSE(d.masterIdExists(*broker, 99));
    EXPECT_TRUE(d.masterIdExists(*broker, 60));
    EXPECT_EQ(d.getIdForName(*broker, "c"), c->oid());
    EXPECT_EQ(d.getIdForName(*broker, "zzz"), 0);
    EXPECT_EQ(d.previousIdForSequence(*broker, 7), b->oid());
    EXPECT_EQ(d.previousMasterIdForSequence(*broker, 7), 50);
    EXPECT_EQ(d.previousIdForSequence(*broker, 3), 0);
    EXPECT_EQ(d.previousIdForSequence(*broker, 0), 0);

    EXPECT_EQ(*d.mapAllMasterIdsToSequencesWithBroker(*broker),
              (BVBrivantaObjectDescriptor::IdMap{{30, 3}, {50, 6}, {60, 7}}));
    EXPECT_EQ(*d.mapAllMasterIdsToIdsWithBroker(*broker),
              (BVBrivantaObjectDescriptor::IdMap{{30, a->oid()}, {50, b->oid()}, {60, c->oid()}}));
    EXPECT_EQ(*d.mapAllIdsToMasterIdsWithBroker(*broker),
              (BVBrivantaObjectDescriptor::IdMap{{a->oid(), 30}, {b->oid(), 50}, {c->oid(), 60}}));

    // Two statements over the same table on one broker keep their own keys.
    auto masters = d.listAllMasterIdsInSequenceOrderWithBroker(*broker);
    auto ids = d.listAllIdsInSequenceOrderWithBroker(*broker);
    ASSERT_TRUE(masters && ids);
    EXPECT_EQ(column(*masters, 0), (std::vector<int64_t>{30, 50, 60}));
    EXPECT_EQ(column(*ids, 0), (std::vector<int64_t>{a->oid(), b->oid(), c->oid()}));
}

TEST_F(BrivantaObjectTest, ChangeWindowsAreExclusiveAtBothEnds)
{
    // The bounds lie a second outside the inserts, as a row exactly on a bound would be left out.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-1);
    auto a = add("a", 1, 10);
    auto b = add("b", 2, 20);
    const QDateTime end = QDateTime::currentDateTimeUtc().addSecs(1);

    EXPECT_EQ(*d.listAllIdsCreatedAfter(*broker, start, end),
              (std::vector<int64_t>{a->oid(), b->oid()}));
    EXPECT_EQ(*d.listUnsyncedIdsCreatedAfter(*broker, start, end), std::vector<int64_t>{});
    ASSERT_TRUE(d.resetAllMasterIdsWithBroker(*broker));
    EXPECT_EQ(*d.listUnsyncedIdsCreatedAfter(*broker, start, end),
              (std::vector<int64_t>{a->oid(), b->oid()}));
    EXPECT_EQ(*d.listUnsyncedIdsCreatedAfter(*broker, a->createdLocally(), end),
              std::vector<int64_t>{b->oid()})
        << "a row created exactly at the lower bound is excluded";

    // The reset cleared the stored master ids. Saving b gives it 20 again, while a stays at 0 and
    // is not listed.
    b->setMasterId(20);
    ASSERT_TRUE(broker->saveObject(*b));
    EXPECT_EQ(*d.listMasterIdsUpdatedAfter(*broker, start, end), std::vector<int64_t>{20});

    // The row is gone, but its master id is still reported as deleted. The null time passed below
    // sets no lower bound.
    ASSERT_TRUE(broker->deleteObject(*b));
    EXPECT_EQ(*d.listMasterIdsDeletedAfter(*broker, QDateTime()), std::vector<int64_t>{20});
}

TEST_F(BrivantaObjectTest, SequenceUpdatesStampModificationOnlyWhenTheBrokerMaintainsIt)
{
    auto thing = add("a", 1, 11);
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    thing->setModified(old);
    // Maintenance is off while saving, since otherwise the old time set by hand would be replaced.
    broker->setAutoMaintainModified(false);
    ASSERT_TRUE(broker->saveObject(*thing));
    ASSERT_TRUE(d.updateSequenceForId(*broker, 4, thing->oid()));
    auto loaded = std::dynamic_pointer_cast<Thing>(broker->loadObjectForDescriptor(d, thing->oid()));
    EXPECT_EQ(loaded->sequence(), 4);
    EXPECT_EQ(loaded->modified(), old);
    broker->setAutoMaintainModified(true);
    ASSERT_TRUE(d.updateSequenceForMasterId(*broker, 9, 11));
    loaded = std::dynamic_pointer_cast<Thing>(broker->loadObjectForDescriptor(d, thing->oid()));
    EXPECT_EQ(loaded->sequence(), 9);
    EXPECT_GT(loaded->modified(), old);
}

TEST_F(BrivantaObjectTest, MergeTakesTheLaterCopyWhole)
{
    Thing mine, theirs;
    mine.name = "mine";
    mine.setSequence(1);
    mine.setModified(QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
    theirs.name = "theirs";
    theirs.setSequence(2);
    theirs.setModified(QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
    mine.mergeValuesWithObject(theirs);
    EXPECT_EQ(mine.name, "mine") << "equal times keep this copy";
    EXPECT_EQ(mine.sequence(), 1);
    // One second is enough for name, position and modification time to change together. As the
    // time is taken too, merging the same copy again would meet equal times and change nothing.
    theirs.setModified(QDateTime::fromSecsSinceEpoch(1001, Qt::UTC));
    mine.mergeValuesWithObject(theirs);
    EXPECT_EQ(mine.name, "theirs");
    EXPECT_EQ(mine.sequence(), 2);
    EXPECT_EQ(mine.modified(), theirs.modified());
}
