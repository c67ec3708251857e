/*
 * Exercises BVProject against a real database table: fields and defaults, unique names, positions,
 * lists, the next task of each project, merging, and the status vocabulary with its images.
 * Projects are saved through the broker, which gives them an id and a position, and the checks
 * then read them back through loaders, lists or plain SQL. Changing positions updates rows in the
 * table but not objects already loaded, so the tests read positions from the table. The image test
 * depends on order: its recorder must be installed before the class is first used.
 */
#include "EntityFixture.h"
#include "RecordingImageManager.h"

#include <QHash>

namespace {

// A fixed time in the past with no fraction of a second, so stored times can be compared exactly
// and the current time is later.
const QDateTime kT0 = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);

class ProjectTest : public EntityTest {
protected:
    // Asks the table directly, because the objects in a test keep their old position when another
    // project is placed before them.
    int64_t storedSequence(const std::shared_ptr<BVProject>& project)
    {
        return scalar(QStringLiteral("SELECT bv_sequence FROM bv_project WHERE bv_oid = %1")
                          .arg(project->oid()));
    }
    // Names of the projects (by id) of a list, "<failed>" for a failed query.
    QStringList named(const std::optional<BVProject::IdList>& ids)
    {
        // A query that failed and one that found nothing are different answers; the marker keeps
        // them apart in a comparison.
        if (!ids)
            return {"<failed>"};
        QStringList names;
        for (int64_t id : *ids) {
            auto project = BVProject::loadProject(*broker, id);
            // An id without a project shows up as its number, so a wrong id is visible in the
            // failure text.
            names.append(project ? project->name() : QString::number(id));
        }
        return names;
    }
    // "project:task" per record, with the task's name or 0.
    QStringList namedRecords(const std::optional<std::vector<BVOidRecord>>& records)
    {
        if (!records)
            return {"<failed>"};
        QStringList names;
        for (const BVOidRecord& record : *records) {
            // Column 0 holds the project's id and column 1 the id of its next task.
            EXPECT_EQ(record.columnCount(), 2);
            auto project = BVProject::loadProject(*broker, record.getOidForColumn(0));
            // Id 0 loads no task, so a project without a next task reads as "B:0".
            auto task = BVTask::loadTask(*broker, record.getOidForColumn(1));
            names.append((project ? project->name() : QStringLiteral("?")) + ":"
                         + (task ? task->name() : QString::number(record.getOidForColumn(1))));
        }
        return names;
    }
};

} // namespace

TEST_F(ProjectTest, TheTableHasItsColumnsInOrderAndANewProjectItsDefaults)
{
    // Compares the whole list, so an added, missing or moved column fails here.
    EXPECT_EQ(column("SELECT name FROM pragma_table_info('bv_project')"),
              QStringList({"bv_oid", "bv_created", "bv_modified", "bv_master_id",
                           "bv_created_locally", "bv_modified_locally", "bv_sequence", "bv_type",
                           "bv_name", "bv_indicator", "bv_status", "bv_status_changed",
                           "bv_category_ref", "bv_notes", "bv_priority", "bv_tag", "bv_due"}));
    for (const char* index : {"bv_project_master_id_idx", "bv_project_created_locally_idx",
                              "bv_project_modified_locally_idx", "bv_project_sequence_idx",
                              "bv_project_name_idx", "bv_project_status_changed_idx",
                              "bv_project_category_ref_idx"})
        EXPECT_TRUE(indexExists(index)) << index;
    EXPECT_EQ(BVProject::projectDescriptor().tag(), 2);

    BVProject project;
    EXPECT_EQ(project.type(), BVProject::TypeProject);
    EXPECT_EQ(project.indicator(), 100);
    EXPECT_EQ(project.status(), BVProject::StatusActive);
    EXPECT_EQ(project.priority(), 2);
    EXPECT_EQ(project.categoryRef(), 0);
    EXPECT_TRUE(project.name().isNull());
    EXPECT_FALSE(project.statusChanged().isValid());
    EXPECT_FALSE(project.due().isValid());
    EXPECT_TRUE(project.supportsAutoSyncing());

    // Setting the same status again still stamps the time of the change.
    project.setStatusChanged(kT0);
    project.setStatus(BVProject::StatusActive);
    EXPECT_GT(project.statusChanged(), kT0);
}

TEST_F(ProjectTest, EveryFieldRoundTripsAndLoadersFindProjects)
{
    BVProject project;
    project.setType(BVProject::TypeProject);
    project.setName("Garden");
    project.setIndicator(104);
    project.setStatus(BVProject::StatusNotStarted);
    // Has to follow setStatus(), which stamps the current time and would overwrite this value.
    project.setStatusChanged(kT0);
    project.setCategoryRef(7);
    project.setNotes("Soil first");
    project.setPriority(1);
    project.setTag("gdn");
    project.setDue(kT0.addDays(3));
    project.setMasterId(55);
    ASSERT_TRUE(broker->persistObject(project));
    EXPECT_EQ(project.sequence(), 1); // the first project of an empty table

    // Loads a second object from the table, so the checks below compare stored values and not the
    // ones just set.
    auto loaded = BVProject::loadProject(*broker, project.oid());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->type(), BVProject::TypeProject);
    EXPECT_EQ(loaded->name(), "Garden");
    EXPECT_EQ(loaded->indicator(), 104);
    EXPECT_EQ(loaded->status(), BVProject::StatusNotStarted);
    EXPECT_EQ(loaded->statusChanged(), kT0);
    EXPECT_EQ(loaded->categoryRef(), 7);
    EXPECT_EQ(loaded->notes(), "Soil first");
    EXPECT_EQ(loaded->priority(), 1);
    EXPECT_EQ(loaded->tag(), "gdn");
    EXPECT_EQ(loaded->due(), kT0.addDays(3));
    EXPECT_EQ(loaded->masterId(), 55);
    EXPECT_EQ(loaded->sequence(), 1);

    auto copy = std::dynamic_pointer_cast<BVProject>(loaded->copy());
    ASSERT_TRUE(copy);
    // The copy keeps the id and so stands for the same row; it is not a new project.
    EXPECT_EQ(copy->oid(), project.oid());
    EXPECT_EQ(copy->tag(), "gdn");
    EXPECT_EQ(copy->due(), kT0.addDays(3));

    EXPECT_EQ(BVProject::loadProjectWithName(*broker, "Garden")->oid(), project.oid());
    EXPECT_EQ(BVProject::loadProjectWithMasterId(*broker, 55)->oid(), project.oid());
    // Names are matched with their case: "garden" does not find "Garden".
    EXPECT_FALSE(BVProject::loadProjectWithName(*broker, "garden"));
    EXPECT_FALSE(BVProject::loadProjectWithMasterId(*broker, 56));
    EXPECT_FALSE(BVProject::loadProject(*broker, 999));
}

TEST_F(ProjectTest, NamesAreUniqueAmongProjects)
{
    auto garden = addProject("Garden");
    auto house = addProject("House");
    EXPECT_EQ(garden->sequence(), 1);
    EXPECT_EQ(house->sequence(), 2);

    BVProject twin;
    twin.setName("Garden");
    // A refused save must leave the new object without an id, so that it still counts as unsaved.
    EXPECT_FALSE(broker->persistObject(twin));
    EXPECT_EQ(twin.oid(), 0);

    house->setName("Garden");
    // The rule holds for renaming a stored project as well as for adding one.
    EXPECT_FALSE(broker->saveObject(*house));
    house->setName("House");
    house->setNotes("changed");
    EXPECT_TRUE(broker->saveObject(*house)); // its own unchanged name
    EXPECT_TRUE(addProject("garden")->oid() > 0); // names compare exactly
    // Garden, House and garden; the refused twin left no row behind.
    EXPECT_EQ(BVProject::countAllWithBroker(*broker), 3);
}

TEST_F(ProjectTest, PlacingBehindAnotherProjectMovesTheLaterOnesUp)
{
    auto a = addProject("A");
    auto b = addProject("B");
    auto c = addProject("C");
    // Gives B the master id by which a project is placed further down.
    b->setMasterId(20);
    ASSERT_TRUE(broker->saveObject(*b));

    BVProject first;
    first.setName("first");
    // Predecessor 0 means the front. The new project takes position 1, and A, B and C move from 1,
    // 2, 3 to 2, 3, 4.
    ASSERT_TRUE(first.makePersistentAfterProjectWithId(*broker, 0));
    EXPECT_EQ(first.sequence(), 1);
    EXPECT_EQ(storedSequence(a), 2);
    EXPECT_EQ(storedSequence(c), 4);

    BVProject afterB;
    afterB.setName("afterB");
    // B stands at 3, so the new project gets 4 and C moves from 4 to 5. B itself, being in front
    // of the gap, stays.
    ASSERT_TRUE(afterB.makePersistentAfterProjectWithId(*broker, b->oid()));
    EXPECT_EQ(afterB.sequence(), 4);
    EXPECT_EQ(storedSequence(b), 3);
    EXPECT_EQ(storedSequence(c), 5);

    BVProject byMaster;
    byMaster.setName("byMaster");
    // The same placing, with B found by its master id 20: the new project takes 4, afterB moves to
    // 5 and C to 6.
    ASSERT_TRUE(byMaster.makePersistentAfterProjectWithMasterId(*broker, 20));
    EXPECT_EQ(byMaster.sequence(), 4);
    EXPECT_EQ(storedSequence(c), 6);

    // A negative predecessor touches no position: the new project goes to the end.
    BVProject unplaced;
    unplaced.setName("unplaced");
    ASSERT_TRUE(unplaced.makePersistentAfterProjectWithId(*broker, -1));
    EXPECT_EQ(unplaced.sequence(), 7);
    EXPECT_EQ(storedSequence(c), 6);

    // Loaded afresh because the object c still carries position 3 from its creation, while its row
    // is at 6. For a move, a negative predecessor means the front, unlike for the new project
    // above, which went to the end.
    auto movedC = BVProject::loadProject(*broker, c->oid());
    ASSERT_TRUE(movedC->moveBehindProjectWithId(*broker, -5)); // the front
    EXPECT_EQ(storedSequence(c), 1);
    EXPECT_EQ(named(BVProject::listAllWithBroker(*broker)),
              QStringList({"C", "first", "A", "B", "byMaster", "afterB", "unplaced"}));
}

TEST_F(ProjectTest, ListsSelectAndOrderByStatusTypeAndCategory)
{
    auto misc = BVProject::newMiscellaneousProject();
    EXPECT_EQ(misc->type(), BVProject::TypeMiscellaneous);
    EXPECT_EQ(misc->name(), "${Miscellaneous}");
    EXPECT_EQ(misc->indicator(), 101);
    EXPECT_EQ(misc->status(), BVProject::StatusActive);
    // 0 means that there is no such project yet. Creating the object is not enough; it has to be
    // saved first.
    EXPECT_EQ(BVProject::lookUpMiscellaneousIdWithBroker(*broker), 0);
    ASSERT_TRUE(broker->persistObject(*misc));
    EXPECT_EQ(BVProject::lookUpMiscellaneousIdWithBroker(*broker), misc->oid());

    // The order of saving sets the positions: Miscellaneous 1, Planned 2, Zebra 3, Done 4, Dropped
    // 5, Packing list 6, Apple 7.
    auto planned = addProject("Planned", BVProject::StatusNotStarted);
    auto zebra = addProject("Zebra", BVProject::StatusActive);
    auto done = addProject("Done", BVProject::StatusCompleted);
    auto dropped = addProject("Dropped", BVProject::StatusCancelled);
    auto list = addProject("Packing list", BVProject::StatusChecklist);
    auto apple = addProject("Apple", BVProject::StatusActive);
    // Status-change times: Apple oldest, then Misc, then Zebra.
    for (const auto& [project, seconds] :
         {std::pair{apple, 10}, std::pair{misc, 20}, std::pair{zebra, 30}}) {
        // Replaces the stamps from creation, which lie too close together to give a dependable
        // order.
        project->setStatusChanged(kT0.addSecs(seconds));
        ASSERT_TRUE(broker->saveObject(*project));
    }
    planned->setCategoryRef(9);
    ASSERT_TRUE(broker->saveObject(*planned));
    apple->setCategoryRef(9);
    ASSERT_TRUE(broker->saveObject(*apple));

    const QString m = "${Miscellaneous}";
    EXPECT_EQ(named(BVProject::listAllWithBroker(*broker)),
              QStringList({m, "Planned", "Zebra", "Done", "Dropped", "Packing list", "Apple"}));
    // Completed, cancelled and checklist projects are left out; not started and active ones
    // remain, in order of position.
    EXPECT_EQ(named(BVProject::listNotArchivedWithBroker(*broker)),
              QStringList({m, "Planned", "Zebra", "Apple"}));
    EXPECT_EQ(named(BVProject::listAllButChecklistsWithBroker(*broker)),
              QStringList({m, "Planned", "Zebra", "Done", "Dropped", "Apple"}));
    // The latest status change comes first: Zebra at 30 seconds, Miscellaneous at 20, Apple at 10.
    // The next two lists hold the same three projects by position and by name.
    EXPECT_EQ(named(BVProject::listWithStatus(*broker, 1)), QStringList({"Zebra", m, "Apple"}));
    EXPECT_EQ(named(BVProject::listBySequenceWithStatus(*broker, 1)),
              QStringList({m, "Zebra", "Apple"}));
    // The stored name is compared, placeholder and all, and "$" sorts before the letters.
    EXPECT_EQ(named(BVProject::listByNameWithStatus(*broker, 1)),
              QStringList({m, "Apple", "Zebra"}));
    EXPECT_EQ(named(BVProject::listWithStatus(*broker, 9)), QStringList({"Packing list"}));
    // Six of the seven projects; the miscellaneous one has a type of its own.
    EXPECT_EQ(named(BVProject::listWithType(*broker, BVProject::TypeProject)).size(), 6);
    EXPECT_EQ(named(BVProject::listWithCategory(*broker, 9)), QStringList({"Planned", "Apple"}));
    EXPECT_EQ(named(BVProject::listWithCategory(*broker, 8)), QStringList());
    EXPECT_EQ(BVProject::maxSequenceWithBroker(*broker), 7);
    EXPECT_EQ(BVProject::countAllWithBroker(*broker), 7);
    EXPECT_EQ(BVProject::getIdForName(*broker, "Zebra"), zebra->oid());
    // No match gives 0, while a failed query gives -1, as the test of the missing table shows.
    EXPECT_EQ(BVProject::getIdForName(*broker, "Nothing"), 0);
    (void)done;
    (void)dropped;
    (void)list;
}

TEST_F(ProjectTest, AnEmptyTableAndAMissingTableAnswerAsDocumented)
{
    // With an empty table the highest position is 0, which is why the first project saved gets 1.
    EXPECT_EQ(BVProject::maxSequenceWithBroker(*broker), 0);
    EXPECT_EQ(BVProject::countAllWithBroker(*broker), 0);
    EXPECT_EQ(named(BVProject::listAllWithBroker(*broker)), QStringList());
    EXPECT_EQ(namedRecords(BVProject::listNotArchivedAndNextTaskWithBroker(*broker)),
              QStringList());

    // Makes each later query fail, to tell failure apart from the empty answers above.
    exec("DROP TABLE bv_project");
    EXPECT_EQ(named(BVProject::listAllWithBroker(*broker)), QStringList({"<failed>"}));
    EXPECT_EQ(BVProject::maxSequenceWithBroker(*broker), -1);
    EXPECT_EQ(BVProject::countAllWithBroker(*broker), -1);
    EXPECT_EQ(BVProject::getIdForName(*broker, "A"), -1);
    // Unlike the calls above, this one answers 0 for a failure too, so its callers cannot tell it
    // from a project that does not exist.
    EXPECT_EQ(BVProject::lookUpMiscellaneousIdWithBroker(*broker), 0);
    EXPECT_FALSE(BVProject::listNotArchivedAndNextTaskWithBroker(*broker));
    BVProject project;
    project.setName("A");
    project.setSequence(3);
    // When uniqueness cannot be checked the answer is no, so a name is not taken as free merely
    // because the query failed.
    EXPECT_FALSE(project.nameIsUniqueWithBroker(*broker));
    EXPECT_FALSE(broker->persistObject(project));
}

TEST_F(ProjectTest, EveryProjectFindsItsOwnNextTask)
{
    auto a = addProject("A", BVProject::StatusActive);
    auto b = addProject("B", BVProject::StatusActive);
    auto c = addProject("C", BVProject::StatusNotStarted);
    auto d = addProject("D", BVProject::StatusCompleted);
    auto e = addProject("E", BVProject::StatusActive);
    addTask("a1", a->oid());
    addTask("a2", a->oid());
    // A finished task of a project that is still active; it must not be offered as the next one.
    addTask("a-done", a->oid(), 0, BVTask::StatusCompleted);
    addTask("c1", c->oid(), 0, BVTask::StatusInProgress);
    addTask("d1", d->oid());
    // Added before e1, yet e1 is the next task of E, because the choice goes by position.
    addTask("e-dated", e->oid(), 0, 2, kT0); // dated tasks have no position
    addTask("e1", e->oid());
    // B has no task; E's status changed last, A's first, so the status list runs E, B, A
    // while the next tasks run in position order A, C, E.
    for (const auto& [project, seconds] : {std::pair{a, 10}, std::pair{b, 20}, std::pair{e, 30}}) {
        project->setStatusChanged(kT0.addSecs(seconds));
        ASSERT_TRUE(broker->saveObject(*project));
    }

    // A has two open tasks and gives the first by position. B has none but still gets a record,
    // with 0. D is completed and does not appear.
    EXPECT_EQ(namedRecords(BVProject::listNotArchivedAndNextTaskWithBroker(*broker)),
              QStringList({"A:a1", "B:0", "C:c1", "E:e1"}));
    // Tasks have to be matched to projects by id. Pairing the two lists by place would give E the
    // task a1 and B the task c1.
    EXPECT_EQ(namedRecords(BVProject::listWithStatusAndNextTask(*broker, 1)),
              QStringList({"E:e1", "B:0", "A:a1"}));
    // Archived projects have no next task.
    EXPECT_EQ(namedRecords(BVProject::listWithStatusAndNextTask(*broker, 2)),
              QStringList({"D:0"}));
}

TEST_F(ProjectTest, MergeTakesTheLaterCopyButItsIndicatorAndSyncCopyTakesEverything)
{
    BVProject mine;
    mine.setName("Mine");
    mine.setIndicator(104);
    mine.setSequence(3);
    mine.setNotes("my notes");
    mine.setModified(kT0);

    BVProject theirs;
    theirs.setType(BVProject::TypeProject);
    theirs.setName("Theirs");
    theirs.setIndicator(107);
    theirs.setStatus(BVProject::StatusCancelled);
    // Set after the status, which would otherwise stamp the current time, and placed before kT0 so
    // that it can be recognised after the merge.
    theirs.setStatusChanged(kT0.addSecs(-5));
    theirs.setCategoryRef(4);
    theirs.setNotes("their notes");
    theirs.setPriority(0);
    theirs.setTag("t");
    theirs.setDue(kT0.addDays(1));
    theirs.setSequence(8);

    // Equal times: nothing changes.
    theirs.setModified(kT0);
    // Only a strictly later copy wins, so a tie keeps the values already here.
    mine.mergeValuesWithObject(theirs);
    EXPECT_EQ(mine.name(), "Mine");
    EXPECT_EQ(mine.sequence(), 3);
    EXPECT_EQ(mine.notes(), "my notes");

    // Theirs one second later: everything but the indicator.
    theirs.setModified(kT0.addSecs(1));
    mine.mergeValuesWithObject(theirs);
    EXPECT_EQ(mine.name(), "Theirs");
    // The indicator stays 104 although the other copy has 107; it is the one value that merging
    // leaves to this side.
    EXPECT_EQ(mine.indicator(), 104);
    EXPECT_EQ(mine.status(), BVProject::StatusCancelled);
    // The merge takes over the other copy's time of the status change and does not stamp the
    // current one.
    EXPECT_EQ(mine.statusChanged(), kT0.addSecs(-5));
    EXPECT_EQ(mine.categoryRef(), 4);
    EXPECT_EQ(mine.notes(), "their notes");
    EXPECT_EQ(mine.priority(), 0);
    EXPECT_EQ(mine.tag(), "t");
    EXPECT_EQ(mine.due(), kT0.addDays(1));
    EXPECT_EQ(mine.sequence(), 8);
    // The modification time is taken over as well, so merging the same copy again is a tie and
    // changes nothing.
    EXPECT_EQ(mine.modified(), kT0.addSecs(1));

    BVProject received;
    // This call compares no times first and takes the indicator too, which suits an object that
    // has no values of its own to keep.
    received.copySyncedValuesFromObject(theirs);
    EXPECT_EQ(received.indicator(), 107);
    EXPECT_EQ(received.name(), "Theirs");
    EXPECT_EQ(received.sequence(), 8);
}

TEST_F(ProjectTest, StatusVocabularyCoversCodesZeroToThree)
{
    auto choices = BVProject::statusChoiceSet();
    ASSERT_EQ(choices->itemCount(), 4);
    const QStringList titles = {"Not Started", "Active", "Completed", "Cancelled"};
    // One number serves as the status code, the position in the choice set, the stored value and
    // the icon index, so reordering the choices would break the match.
    for (int code = 0; code < 4; ++code) {
        EXPECT_EQ(choices->titleForItemAtIndex(code), titles[code]);
        EXPECT_EQ(choices->valueForItemAtIndex(code).toLongLong(), code);
        EXPECT_EQ(choices->itemAtIndex(code)->iconIndex(), code);
        EXPECT_EQ(BVProject::stringFromStatus(code), titles[code]);
    }
    // Code 9 is a real status, the checklist, but it has no title and is not among the choices.
    EXPECT_TRUE(BVProject::stringFromStatus(9).isNull());
    EXPECT_TRUE(BVProject::stringFromStatus(-1).isNull());
    for (const char* key : {"NotStarted", "Active", "Completed", "Cancelled", "Miscellaneous"})
        EXPECT_TRUE(textTableHas(key)) << key;

    // Stepping on runs 0, 1, 2 and back to 0. Cancelled and checklist projects lie outside this
    // circle and return to 0 as well.
    const std::pair<int64_t, int64_t> cycle[] = {{0, 1}, {1, 2}, {2, 0}, {3, 0}, {9, 0}};
    for (const auto& [status, next] : cycle)
        EXPECT_EQ(BVProject::nextForStatus(status), next) << status;

    // No image registry was installed before the class's first use.
    EXPECT_TRUE(BVProject::statusIconMap().isEmpty());
    EXPECT_TRUE(BVProject::smallStatusIconMap().isEmpty());
}

TEST(ProjectImages, FirstUseRegistersTheSixteenStatusImagesAndBuildsTheMaps)
{
    // Has to be in place before the line below, because the images are loaded when the class is
    // first used.
    auto images = RecordingImageManager::install();
    BVProject::projectDescriptor(); // the class's first use
    // Eight large images come first and their eight small versions after them, so index 8 is the
    // small form of index 0.
    ASSERT_EQ(images->loads.size(), 16);
    EXPECT_EQ(images->loads[0], std::pair(QString("status-scratch"), QString("StatusScratch")));
    EXPECT_EQ(images->loads[7], std::pair(QString("status-trash"), QString("StatusTrash")));
    EXPECT_EQ(images->loads[8],
              std::pair(QString("status-scratch-s"), QString("StatusScratchSmall")));
    EXPECT_EQ(images->loads[12],
              std::pair(QString("status-inprogress-s"), QString("StatusInProgressSmall")));

    QStringList icons, small;
    for (const auto& image : BVProject::statusIconMap())
        icons.append(nameOf(image));
    for (const auto& image : BVProject::smallStatusIconMap())
        small.append(nameOf(image));
    // The maps take four of the eight images, in the order of the status codes 0 to 3: a project
    // not started shows the actionable image, and an active one the image for in progress.
    EXPECT_EQ(icons, QStringList({"status-actionable", "status-inprogress", "status-completed",
                                  "status-cancelled"}));
    EXPECT_EQ(small, QStringList({"status-actionable-s", "status-inprogress-s",
                                  "status-completed-s", "status-cancelled-s"}));
    // Takes the recorder out of its global place, so code that runs later does not go on using it.
    BVImageManager::setInstance(nullptr);
}
