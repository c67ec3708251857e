// The storage test fixture: a database with the "bv_" prefix, full-text indexing on, the test
// item's table and a broker that is also the schema broker.
#pragma once

#include "storage/EXBroker.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXPersistentObjectDescriptor.h"
#include "storage/EXStatement.h"
#include "storage/EXSyncedObject.h"
#include "storage/EXSyncedObjectDescriptor.h"
#include "storage/NXSessionFactory.h"

#include "SqlTrace.h"
#include "TestItem.h"

#include <QStringList>

#include <QFile>

#include <gtest/gtest.h>

#include <mutex>

// An open database "store.sql" in the home folder with the prefix "bv_", full-text indexing on,
// the test item registered and its table created, and a broker on the main session that is also
// the schema broker.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EXPersistenceManager::resetForTesting();
        EXPersistenceManager::setSchemaPrefix(QStringLiteral("bv_"));
        EXPersistenceManager::setFullTextIndexingEnabled(true);
        NXSessionFactory::createInstance(QStringLiteral("store.sql"), 1);
        ASSERT_TRUE(NXSessionFactory::instance()->createAndOpenDatabase());
        broker = std::make_shared<EXBroker>(NXSessionFactory::instance()->mainSession());
        EXPersistenceManager::setSchemaBroker(broker);
        EXPersistenceManager::addObjectDescriptor(TestItem::itemDescriptor());
        if (createItemTable()) {
            ASSERT_TRUE(EXPersistenceManager::createSchemaPart(TestItem::itemDescriptor()));
        }
    }
    void TearDown() override
    {
        EXPersistenceManager::resetForTesting();
        broker.reset();
        const QString path = NXSessionFactory::instance()->databasePath();
        NXSessionFactory::removeInstance();
        QFile::remove(path); // tests run in one process when started by hand
    }
    virtual bool createItemTable() const { return true; }

    // A broker on a connection of its own.
    std::shared_ptr<EXBroker> newBroker()
    {
        return std::make_shared<EXBroker>(NXSessionFactory::instance()->createSession());
    }
    int64_t scalar(const QString& sql)
    {
        EXStatement statement(broker->connection());
        if (!statement.prepareAndExecute(sql) || !statement.nextResult())
            return -1;
        return statement.readInteger();
    }
    std::shared_ptr<TestItem> persistItem(const QString& name, int64_t count = 0)
    {
        auto item = std::make_shared<TestItem>();
        item->name = name;
        item->count = count;
        EXPECT_TRUE(broker->persistObject(*item));
        return item;
    }

    std::shared_ptr<EXBroker> broker;
};
