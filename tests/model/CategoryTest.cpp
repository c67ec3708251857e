/*
 * Checks how categories are stored, kept unique by name, ordered by position, counted with their
 * tasks and merged. The tests work on the database through the fixture's broker and add helpers.
 * Two local helpers turn optional id lists and count records into lists of text, so that one
 * comparison covers content, order and a failed query. The category table starts empty, and the
 * expected positions and counts rely on that. Within a test, later expectations build on rows left
 * by earlier steps, so steps cannot be moved freely.
 */
#include "EntityFixture.h"

namespace {

const QDateTime kT0 = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);

class CategoryTest : public EntityTest {
protected:
    // "name next due" per record.
    QStringList namedRecords(const std::optional<std::vector<BVOidRecord>>& records)
    {
        // A failed query becomes a one-entry marker list, so a comparison with the expected names
        // fails with readable text and the empty optional is not read.
        if (!records)
            return {"<failed>"};
        QStringList lines;
        for (const BVOidRecord& record : *records) {
            // Column 0 holds the category id, column 1 the next count, column 2 the due count.
            // EXPECT is needed here because the ASSERT macros return without a value and do not
            // compile in a function that returns one.
            EXPECT_EQ(record.columnCount(), 3);
            auto category = BVCategory::loadCategory(*broker, record.getOidForColumn(0));
            lines.append(QStringLiteral("%1 %2 %3")
                             .arg(category ? category->name() : QStringLiteral("?"))
                             .arg(record.getOidForColumn(1))
                             .arg(record.getOidForColumn(2)));
        }
        return lines;
    }
    QStringList named(const std::optional<BVCategory::IdList>& ids)
    {
        if (!ids)
            return {"<failed>"};
        QStringList names;
        // The ids must belong to stored categories, because the loaded object is used at once.
        for (int64_t id : *ids)
            names.append(BVCategory::loadCategory(*broker, id)->name());
        return names;
    }
};

} // namespace

TEST_F(CategoryTest, FieldsRoundTripAndTheTableHasItsColumnsInOrder)
{
    // The comparison is sensitive to order, so a column added or moved in the schema has to be
    // moved here too.
    EXPECT_EQ(column("SELECT name FROM pragma_table_info('bv_category')"),
              QStringList({"bv_oid", "bv_created", "bv_modified", "bv_master_id",
                           "bv_created_locally", "bv_modified_locally", "bv_sequence", "bv_type",
                           "bv_name", "bv_indicator"}));
    EXPECT_TRUE(indexExists("bv_category_name_idx"));
    EXPECT_EQ(BVCategory::categoryDescriptor().tag(), 1);

    BVCategory fresh;
    EXPECT_EQ(fresh.type(), BVCategory::TypeUser);
    EXPECT_EQ(fresh.indicator(), 1);
    // Null, not merely empty: a name that was never set stays distinguishable from one set to an
    // empty text.
    EXPECT_TRUE(fresh.name().isNull());
    EXPECT_TRUE(fresh.supportsAutoSyncing());

    auto calls = BVCategory::newCategoryWithType(BVCategory::TypeUser, "Calls", 2);
    calls->setMasterId(31);
    ASSERT_TRUE(broker->persistObject(*calls));
    // No sequence was set above; persisting into the empty table assigned position 1.
    EXPECT_EQ(calls->sequence(), 1);
    auto loaded = BVCategory::loadCategory(*broker, calls->oid());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->type(), BVCategory::TypeUser);
    EXPECT_EQ(loaded->name(), "Calls");
    EXPECT_EQ(loaded->indicator(), 2);
    EXPECT_EQ(loaded->sequence(), 1);
    EXPECT_EQ(loaded->masterId(), 31);
    // A copy keeps the oid, so it stands for the same row and is not a new category.
    auto copy = std::dynamic_pointer_cast<BVCategory>(loaded->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name(), "Calls");
    EXPECT_EQ(copy->oid(), calls->oid());
    EXPECT_EQ(BVCategory::loadCategoryWithName(*broker, "Calls")->oid(), calls->oid());
    EXPECT_EQ(BVCategory::loadCategoryWithMasterId(*broker, 31)->oid(), calls->oid());
    // The look-up by name is case-sensitive: "calls" does not find "Calls".
    EXPECT_FALSE(BVCategory::loadCategoryWithName(*broker, "calls"));
    EXPECT_FALSE(BVCategory::loadCategoryWithMasterId(*broker, 32));
}

TEST_F(CategoryTest, NamesAreUniqueInTheirStoredForm)
{
    auto toDos = addCategory("${ToDos}", BVCategory::TypeToDos);
    // The check works on an object that has not been stored yet and compares the raw name with its
    // placeholder.
    EXPECT_FALSE(BVCategory::newCategoryWithType(2, "${ToDos}", 1)->nameIsUniqueWithBroker(
        *broker));
    auto twin = BVCategory::newCategoryWithType(2, "${ToDos}", 1);
    // Persisting enforces the same rule by itself; a caller that skips the check above still
    // cannot store a second row.
    EXPECT_FALSE(broker->persistObject(*twin));
    // The text the built-in name shows is another name.
    auto shown = addCategory("To-Dos");
    EXPECT_GT(shown->oid(), 0);
    shown->setName("${ToDos}");
    // Renaming an existing row onto a taken name is refused as well, not only inserting one.
    EXPECT_FALSE(broker->saveObject(*shown));
    toDos->setIndicator(5);
    // The name is unchanged here. A category must not count as its own duplicate, or no later edit
    // of it could be saved.
    EXPECT_TRUE(broker->saveObject(*toDos));
    EXPECT_EQ(BVCategory::countAllWithBroker(*broker), 2);
}

TEST_F(CategoryTest, BuiltInLookUpsTakeTheFirstByPosition)
{
    // 0 is the answer for a missing category, so callers can test for it without an optional.
    EXPECT_EQ(BVCategory::lookUpWaitingForIdWithBroker(*broker), 0);
    EXPECT_EQ(BVCategory::lookUpToDosIdWithBroker(*broker), 0);
    // The last argument is the position. The category with position 5 is added before the one with
    // position 2, so a look-up that went by order of creation would return the wrong one.
    auto later = addCategory("later", BVCategory::TypeToDos, 5);
    auto earlier = addCategory("earlier", BVCategory::TypeToDos, 2);
    auto waiting = addCategory("${WaitingFor}", BVCategory::TypeWaitingFor, 9);
    EXPECT_EQ(BVCategory::lookUpToDosIdWithBroker(*broker), earlier->oid());
    EXPECT_EQ(BVCategory::lookUpWaitingForIdWithBroker(*broker), waiting->oid());
    // Listing follows the positions 2, 5, 9, not the order of insertion.
    EXPECT_EQ(named(BVCategory::listAllIdsWithBroker(*broker)),
              QStringList({"earlier", "later", "${WaitingFor}"}));
    EXPECT_EQ(BVCategory::maxSequenceWithBroker(*broker), 9);
    EXPECT_EQ(BVCategory::getIdForName(*broker, "later"), later->oid());
    EXPECT_EQ(BVCategory::getIdForName(*broker, "none"), 0);
}

TEST_F(CategoryTest, PlacingBehindAnotherCategoryMovesTheLaterOnesUp)
{
    auto a = addCategory("A");
    auto b = addCategory("B");
    // The master id is saved so that B can be found by it further down, as an alternative to its
    // oid.
    b->setMasterId(8);
    ASSERT_TRUE(broker->saveObject(*b));
    auto front = BVCategory::newCategoryWithType(2, "front", 1);
    // Id 0 places the category in front of all others. The list is then front, A, B.
    ASSERT_TRUE(front->makePersistentAfterCategoryWithId(*broker, 0));
    auto afterA = BVCategory::newCategoryWithType(2, "afterA", 1);
    ASSERT_TRUE(afterA->makePersistentAfterCategoryWithId(*broker, a->oid()));
    auto afterB = BVCategory::newCategoryWithType(2, "afterB", 1);
    ASSERT_TRUE(afterB->makePersistentAfterCategoryWithMasterId(*broker, 8));
    auto end = BVCategory::newCategoryWithType(2, "end", 1);
    // Id -1 places it at the end, the counterpart of 0.
    ASSERT_TRUE(end->makePersistentAfterCategoryWithId(*broker, -1));
    EXPECT_EQ(named(BVCategory::listAllIdsWithBroker(*broker)),
              QStringList({"front", "A", "afterA", "B", "afterB", "end"}));
    // Loaded afresh, because front and afterA have been placed before B since b was saved.
    auto movedB = BVCategory::loadCategory(*broker, b->oid());
    ASSERT_TRUE(movedB->moveBehindCategoryWithId(*broker, 0));
    EXPECT_EQ(named(BVCategory::listAllIdsWithBroker(*broker)),
              QStringList({"B", "front", "A", "afterA", "afterB", "end"}));
}

TEST_F(CategoryTest, EveryCategoryCarriesItsNextAndDueCounts)
{
    // Without categories the result is an empty list, which is different from the failure tested
    // at the end.
    EXPECT_EQ(namedRecords(BVCategory::listAllAndTaskCountsFromDate(*broker, kT0,
                                                                    kT0.addDays(7))),
              QStringList());

    auto active = addProject("Active", BVProject::StatusActive);
    auto planned = addProject("Planned", BVProject::StatusNotStarted);
    // Calls and Errands share a position, so the two count queries may order them either way.
    auto calls = addCategory("Calls", 2, 1);
    auto errands = addCategory("Errands", 2, 1);
    auto home = addCategory("Home", 2, 2);
    auto office = addCategory("Office", 2, 3);
    for (int i = 0; i < 3; ++i)
        addTask("call", active->oid(), calls->oid());
    // Errands ends with "1 2". This task is its only next one. The tasks due after 1 and 7 days
    // are in the range, and the one after 8 days is outside it. The three dated tasks are not
    // counted as next.
    addTask("errand", active->oid(), errands->oid());
    addTask("due errand", active->oid(), errands->oid(), 2, kT0.addDays(1));
    addTask("due errand 2", active->oid(), errands->oid(), 3, kT0.addDays(7)); // end included
    addTask("late", active->oid(), errands->oid(), 2, kT0.addDays(8));
    // Due exactly at the start of the range, which is included too. The completed task below adds
    // nothing, so Home ends with "0 1".
    addTask("due home", active->oid(), home->oid(), 2, kT0);
    addTask("done", active->oid(), home->oid(), BVTask::StatusCompleted);
    // Neither a task in a project that has not started nor an Inbox task counts as next, so Office
    // stays at "0 0" but is still listed.
    addTask("planned", planned->oid(), office->oid());
    addTask("inbox", active->oid(), office->oid(), BVTask::StatusInbox);

    const auto records = BVCategory::listAllAndTaskCountsFromDate(*broker, kT0, kT0.addDays(7));
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 4u);
    // Looked up by name because the order of Calls and Errands is open. The text is cut at the
    // first blank, so the category names here must not contain one.
    QHash<QString, QString> byName;
    for (const QString& line : namedRecords(records))
        byName[line.section(' ', 0, 0)] = line.section(' ', 1);
    EXPECT_EQ(byName["Calls"], "3 0");
    EXPECT_EQ(byName["Errands"], "1 2");
    EXPECT_EQ(byName["Home"], "0 1");
    EXPECT_EQ(byName["Office"], "0 0");
    // Office has the highest position, 3, and no category shares it, so its place at the end is
    // certain.
    EXPECT_EQ(namedRecords(records).last(), "Office 0 0");

    // Makes the query fail. The result must then be an empty optional, not zero counts. This has
    // to stay last, as no task can be read afterwards.
    exec("DROP TABLE bv_task");
    EXPECT_FALSE(BVCategory::listAllAndTaskCountsFromDate(*broker, kT0, kT0.addDays(7)));
}

TEST_F(CategoryTest, MergeTakesTheLaterCopyAndSyncCopyTakesEverything)
{
    BVCategory mine;
    mine.setName("Mine");
    mine.setIndicator(4);
    mine.setSequence(2);
    mine.setModified(kT0.addSecs(1));
    BVCategory theirs;
    theirs.setType(BVCategory::TypeToDos);
    theirs.setName("Theirs");
    theirs.setIndicator(9);
    theirs.setSequence(6);
    theirs.setModified(kT0);

    // One second decides: mine has kT0 + 1 s and theirs kT0, so the merge changes nothing.
    mine.mergeValuesWithObject(theirs); // mine is later
    EXPECT_EQ(mine.name(), "Mine");
    EXPECT_EQ(mine.indicator(), 4);
    EXPECT_EQ(mine.sequence(), 2);

    theirs.setModified(kT0.addSecs(2));
    mine.mergeValuesWithObject(theirs);
    EXPECT_EQ(mine.type(), BVCategory::TypeToDos);
    EXPECT_EQ(mine.name(), "Theirs");
    EXPECT_EQ(mine.indicator(), 9);
    EXPECT_EQ(mine.sequence(), 6);
    // The modification time is taken over with the values; repeating the merge would therefore
    // find equal times.
    EXPECT_EQ(mine.modified(), kT0.addSecs(2));

    BVCategory received;
    // No modification time was set on the receiver: this copy does not depend on which side is
    // later.
    received.copySyncedValuesFromObject(theirs);
    EXPECT_EQ(received.name(), "Theirs");
    EXPECT_EQ(received.indicator(), 9);
    EXPECT_EQ(received.sequence(), 6);
}
