// The storage test fixture: a test database with the test item's table.
#pragma once

#include "storage/EXBroker.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXPersistentObjectDescriptor.h"
#include "storage/EXStatement.h"
#include "storage/EXSyncedObject.h"
#include "storage/EXSyncedObjectDescriptor.h"
#include "storage/NXSessionFactory.h"

#include "SqlTrace.h"
#include "TestDatabase.h"
#include "TestItem.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>

// An open database "store.sql" in the home folder with the prefix "bv_", full-text indexing on,
// the test item registered and its table created, and a broker on the main session that is also
// the schema broker.
// While it lives, every commit on `connection` fails and is rolled back by SQLite.
class FailingCommits {
public:
    explicit FailingCommits(sqlite3* connection) : connection_(connection)
    {
        sqlite3_commit_hook(connection_, [](void*) { return 1; }, nullptr);
    }
    ~FailingCommits() { sqlite3_commit_hook(connection_, nullptr, nullptr); }
    FailingCommits(const FailingCommits&) = delete;
    FailingCommits& operator=(const FailingCommits&) = delete;

private:
    sqlite3* connection_;
};

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.open(QStringLiteral("store.sql")));
        broker = db.broker;
        EXPersistenceManager::addObjectDescriptor(TestItem::itemDescriptor());
        if (createItemTable()) {
            ASSERT_TRUE(EXPersistenceManager::createSchemaPart(TestItem::itemDescriptor()));
        }
    }
    void TearDown() override
    {
        broker.reset();
        db.close();
    }
    virtual bool createItemTable() const { return true; }

    std::shared_ptr<EXBroker> newBroker() { return db.newBroker(); }
    int64_t scalar(const QString& sql) { return db.scalar(sql); }
    std::shared_ptr<TestItem> persistItem(const QString& name, int64_t count = 0)
    {
        auto item = std::make_shared<TestItem>();
        item->name = name;
        item->count = count;
        EXPECT_TRUE(broker->persistObject(*item));
        return item;
    }

    TestDatabase db;
    std::shared_ptr<EXBroker> broker;
};
