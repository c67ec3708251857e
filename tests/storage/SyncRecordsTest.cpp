/*
 * Checks the records that synchronization relies on: the trace a deleted object leaves behind, and
 * the devices known as peers. The fixture adds both tables to the item database. The deletion
 * tests give an item a master id, delete it through the broker and look at the records left, while
 * the device test stores one device and finds it again by id, name and mode.
 */
#include "storage/EXDeletedSyncedObject.h"
#include "storage/EXSyncedDevice.h"

#include "StorageFixture.h"

namespace {

class SyncRecordsTest : public StorageTest {
protected:
    void SetUp() override
    {
        // Has to come first, because it opens the database in which the two tables below are
        // created.
        StorageTest::SetUp();
        ASSERT_TRUE(EXPersistenceManager::createSchemaPart(
            EXDeletedSyncedObject::deletedSyncedObjectDescriptor()));
        ASSERT_TRUE(
            EXPersistenceManager::createSchemaPart(EXSyncedDevice::syncedDeviceDescriptor()));
    }
    // Lists the master ids recorded for test items, whose descriptor tag is 5. A failed listing
    // becomes {-1}, so it cannot pass for an empty one.
    std::vector<int64_t> deletedMasterIds(const QDateTime& after = QDateTime())
    {
        return EXDeletedSyncedObject::listMasterIdsDeletedForDescriptorTag(*broker, 5, after)
            .value_or(std::vector<int64_t>{-1});
    }
};

} // namespace

TEST_F(SyncRecordsTest, DeletingLeavesARecordOnlyForObjectsThatReachedAPeer)
{
    // Its master id is still 0, the mark of an object no peer knows, so there is nobody to tell
    // about the deletion.
    auto neverSynced = persistItem("local");
    ASSERT_TRUE(broker->deleteObject(*neverSynced));
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_deleted_synced_object"), 0);

    auto synced = persistItem("synced");
    synced->setMasterId(42);
    // The master id is saved first, so that the row and the object agree on 42 when the object is
    // deleted.
    ASSERT_TRUE(broker->saveObject(*synced));
    ASSERT_TRUE(broker->deleteObject(*synced));
    EXPECT_EQ(deletedMasterIds(), std::vector<int64_t>{42});
    auto ids = EXDeletedSyncedObject::listAllIdsInDeletedOrderWithBroker(*broker);
    ASSERT_TRUE(ids && ids->size() == 1);
    auto record = std::dynamic_pointer_cast<EXDeletedSyncedObject>(broker->loadObjectForDescriptor(
        EXDeletedSyncedObject::deletedSyncedObjectDescriptor(), ids->front()));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->descriptorTag(), 5);
    // The record keeps both identities: the local id here and the master id in the list above.
    EXPECT_EQ(record->deletedId(), synced->oid());
    EXPECT_TRUE(record->deleted().isValid());
    EXPECT_TRUE(record->createdLocally().isValid());

    // Deleting the record itself leaves no record of the record.
    ASSERT_TRUE(broker->deleteObject(*record));
    // Otherwise clearing out old records would keep producing new ones.
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_deleted_synced_object"), 0);

    // No record either when the caller says so.
    auto quiet = persistItem("quiet");
    quiet->setMasterId(43);
    ASSERT_TRUE(broker->saveObject(*quiet));
    // The item has master id 43 and would leave a record by default; the second argument
    // suppresses it.
    ASSERT_TRUE(broker->deleteObject(*quiet, false));
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_deleted_synced_object"), 0);
}

TEST_F(SyncRecordsTest, DeletingAnObjectLoadedWithoutItsMasterIdStillLeavesARecord)
{
    auto item = persistItem("synced elsewhere");
    // Changes the row alone, as another broker might, while the item in memory keeps its master id
    // of 0.
    ASSERT_TRUE(EXPersistenceManager::executeSchemaStatement(
        "UPDATE bv_item SET bv_master_id = 77"));
    ASSERT_EQ(item->masterId(), 0);
    // The deletion has to consult the stored row, because going by the object would lose the
    // record for 77.
    ASSERT_TRUE(broker->deleteObject(*item));
    EXPECT_EQ(deletedMasterIds(), std::vector<int64_t>{77});
}

TEST_F(SyncRecordsTest, DeletedMasterIdsAfterADate)
{
    auto a = persistItem("a");
    a->setMasterId(1);
    broker->saveObject(*a);
    broker->deleteObject(*a);
    const QDateTime between = QDateTime::currentDateTimeUtc();
    // Moves the first deletion ten seconds back, so the two fall clearly on either side of
    // `between` without a wait. The column holds seconds with a fraction: a `between` of
    // 1400000000.123 gives 1399999990.123. Fixed notation with three decimals keeps the
    // milliseconds and avoids an exponent. It must run before the second deletion, since the
    // UPDATE touches every record.
    ASSERT_TRUE(EXPersistenceManager::executeSchemaStatement(
        QStringLiteral("UPDATE bv_deleted_synced_object SET bv_deleted = %1")
            .arg(double(between.addSecs(-10).toMSecsSinceEpoch()) / 1000.0, 0, 'f', 3)));
    auto b = persistItem("b");
    b->setMasterId(2);
    broker->saveObject(*b);
    broker->deleteObject(*b);
    EXPECT_EQ(deletedMasterIds(), (std::vector<int64_t>{1, 2})) << "an absent date lists all";
    EXPECT_EQ(deletedMasterIds(between), std::vector<int64_t>{2});
    EXPECT_TRUE(EXDeletedSyncedObject::deleteAllWithBroker(*broker));
    // An empty list, not the {-1} that a failed listing would give.
    EXPECT_EQ(deletedMasterIds(), std::vector<int64_t>{});
}

TEST_F(SyncRecordsTest, DevicesRoundTripAndAreFoundByNameAndMode)
{
    EXSyncedDevice device;
    device.setName("Phone");
    device.setAliasNames(QStringList{"My Phone", "Phone 2"});
    device.setType(2);
    device.setMode(1);
    device.setAuthorizationCode(4711);
    device.setTrustedToken("0123456789abcdef");
    device.setSyncingMode(0);
    device.setSynced(QDateTime::fromSecsSinceEpoch(1400000000, Qt::UTC));
    ASSERT_TRUE(broker->persistObject(device));
    // Looks at the raw column, since a round trip alone would not show the stored form: quoted
    // names joined by a comma and a space.
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_synced_device WHERE bv_alias_names = "
                     "'\"My Phone\", \"Phone 2\"'"),
              1);

    // Loads by the id that persisting gave the device, and compares with the values set above.
    auto loaded = EXSyncedDevice::loadSyncedDevice(*broker, device.oid());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name(), "Phone");
    EXPECT_EQ(loaded->aliasNames(), device.aliasNames());
    EXPECT_EQ(loaded->type(), 2);
    EXPECT_EQ(loaded->mode(), 1);
    EXPECT_EQ(loaded->authorizationCode(), 4711);
    EXPECT_EQ(loaded->trustedToken(), "0123456789abcdef");
    EXPECT_EQ(loaded->synced(), device.synced());

    EXPECT_EQ(EXSyncedDevice::deviceIdForName(*broker, "Phone", 1), device.oid());
    // Name and mode must both match. The name exists here, but under mode 1, and 0 stands for no
    // such device.
    EXPECT_EQ(EXSyncedDevice::deviceIdForName(*broker, "Phone", 2), 0);
    EXPECT_EQ(EXSyncedDevice::deviceIdForName(*broker, "Unknown", 1), 0);
    EXPECT_EQ(EXSyncedDevice::listIdsForMode(*broker, 1), std::vector<int64_t>{device.oid()});
    // A mode without devices gives an empty list, not a failure.
    EXPECT_EQ(EXSyncedDevice::listIdsForMode(*broker, 3), std::vector<int64_t>{});
    EXPECT_TRUE(EXSyncedDevice::deleteAllWithBroker(*broker));
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_synced_device"), 0);
}
