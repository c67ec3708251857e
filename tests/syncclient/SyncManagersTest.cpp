/*
 * Checks when the client side may sync on its own: only with a device broker set, the switch on
 * and a stored server device that has a name and whose first run is no longer pending. One test
 * meets these conditions one after another, expecting false until the last is met, and then turns
 * the switch off again.
 */
#include "model/BVPreferences.h"
#include "storage/EXSyncedDevice.h"
#include "syncclient/BVClientSyncManager.h"
#include "syncserver/BVServerSyncManager.h"

#include "TestDatabase.h"

#include <gtest/gtest.h>

TEST(SyncManagers, AutoSyncingNeedsTheSwitchAndAConfiguredServerDevice)
{
    TestDatabase db;
    ASSERT_TRUE(db.open("devices.sql"));
    ASSERT_TRUE(EXPersistenceManager::createSchemaPart(EXSyncedDevice::syncedDeviceDescriptor()));
    EXPECT_FALSE(BVClientSyncManager::autoSyncingEnabledAndConfigured()) << "no device broker";
    BVClientSyncManager::setDeviceBroker(db.broker);
    BVServerSyncManager::setDeviceBroker(db.broker);
    EXPECT_EQ(BVServerSyncManager::deviceBroker(), db.broker);
    BVPreferences::setAutoSyncing(true);
    EXPECT_FALSE(BVClientSyncManager::autoSyncingEnabledAndConfigured()) << "no server device";

    EXSyncedDevice server;
    server.setMode(2);
    server.setType(6);
    server.setSyncingMode(3);
    ASSERT_TRUE(db.broker->persistObject(server));
    EXPECT_FALSE(BVClientSyncManager::autoSyncingEnabledAndConfigured()) << "no name yet";
    server.setName("Brivanta Cloud");
    ASSERT_TRUE(db.broker->saveObject(server));
    EXPECT_FALSE(BVClientSyncManager::autoSyncingEnabledAndConfigured()) << "first run pending";
    server.setSyncingMode(0);
    ASSERT_TRUE(db.broker->saveObject(server));
    EXPECT_TRUE(BVClientSyncManager::autoSyncingEnabledAndConfigured());
    BVPreferences::setAutoSyncing(false);
    EXPECT_FALSE(BVClientSyncManager::autoSyncingEnabledAndConfigured());

    // Both managers keep the broker in static state, while db lives only in this test, so the
    // pointers are cleared before it goes.
    BVClientSyncManager::setDeviceBroker(nullptr);
    BVServerSyncManager::setDeviceBroker(nullptr);
}
