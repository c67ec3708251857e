// A database with the task table and its full-text table, plus plain project and category
// tables with the columns the joined task queries read (status and sequence).
#pragma once

#include "model/BVTask.h"
#include "storage/EXBroker.h"
#include "storage/EXDeletedSyncedObject.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXStatement.h"
#include "storage/NXSessionFactory.h"

#include "SqlTrace.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

// Gives every test its own open database and broker. A derived fixture can override createTables
// to start without tables; the task descriptor is registered either way.
class TaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.open(QStringLiteral("tasks.sql")));
        broker = db.broker;
        EXPersistenceManager::addObjectDescriptor(BVTask::taskDescriptor());
        if (createTables()) {
            ASSERT_TRUE(EXPersistenceManager::createSchemaPart(BVTask::taskDescriptor()));
            ASSERT_TRUE(EXPersistenceManager::createSchemaPart(
                EXDeletedSyncedObject::deletedSyncedObjectDescriptor()));
            exec("CREATE TABLE bv_project ( bv_oid integer PRIMARY KEY, bv_status integer, "
                 "bv_sequence integer )");
            exec("CREATE TABLE bv_category ( bv_oid integer PRIMARY KEY, bv_sequence integer )");
        }
    }
    void TearDown() override
    {
        // Gives up the fixture's hold on the broker before the database beneath it is closed.
        broker.reset();
        db.close();
    }
    virtual bool createTables() const { return true; }

    // A failed ASSERT leaves only this helper, so the calling test carries on after the failure is
    // recorded.
    void exec(const QString& sql) { ASSERT_TRUE(db.exec(sql)) << qPrintable(sql); }
    int64_t scalar(const QString& sql) { return db.scalar(sql); }
    void addProject(int64_t oid, int64_t status, int64_t sequence)
    {
        exec(QStringLiteral("INSERT INTO bv_project VALUES (%1, %2, %3)")
                 .arg(oid)
                 .arg(status)
                 .arg(sequence));
    }
    void addCategory(int64_t oid, int64_t sequence)
    {
        exec(QStringLiteral("INSERT INTO bv_category VALUES (%1, %2)").arg(oid).arg(sequence));
    }
    // Persists a task; `sequence` 0 lets the placement rules choose.
    std::shared_ptr<BVTask> addTask(const QString& name, int64_t status, int64_t project = 1,
                                    const QDateTime& due = QDateTime(), int64_t sequence = 0)
    {
        auto task = std::make_shared<BVTask>();
        task->setName(name);
        task->setStatus(status);
        task->setProjectRef(project);
        task->setDue(due);
        // Must come after status and project, whose setters can reset the position to 0.
        task->setSequence(sequence);
        // EXPECT is needed here because a GoogleTest ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(broker->persistObject(*task)) << qPrintable(name);
        return task;
    }
    // Reads the row and not the object, so it also shows shifts caused by placing other tasks.
    int64_t storedSequence(int64_t oid)
    {
        return scalar(
            QStringLiteral("SELECT bv_sequence FROM bv_task WHERE bv_oid = %1").arg(oid));
    }
    int64_t storedSequence(const std::shared_ptr<BVTask>& task)
    {
        return storedSequence(task->oid());
    }

    TestDatabase db;
    std::shared_ptr<EXBroker> broker;
};
