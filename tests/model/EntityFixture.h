// A database with the application's six tables registered in the schema manager's order (synced
// device, deletion record, repository, category, project, task), full-text indexing on, and a
// broker that is also the schema broker. The tables are created from the current descriptors
// unless a test builds older ones itself.
#pragma once

#include "model/BVCategory.h"
#include "model/BVProject.h"
#include "model/BVRepository.h"
#include "model/BVTask.h"
#include "storage/EXBroker.h"
#include "storage/EXDeletedSyncedObject.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXStatement.h"
#include "storage/EXSyncedDevice.h"

#include "TestDatabase.h"

#include <gtest/gtest.h>

class EntityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.open(QStringLiteral("entities.sql")));
        broker = db.broker;
        EXPersistenceManager::addObjectDescriptor(EXSyncedDevice::syncedDeviceDescriptor());
        EXPersistenceManager::addObjectDescriptor(
            EXDeletedSyncedObject::deletedSyncedObjectDescriptor());
        EXPersistenceManager::addObjectDescriptor(BVRepository::repositoryDescriptor());
        EXPersistenceManager::addObjectDescriptor(BVCategory::categoryDescriptor());
        EXPersistenceManager::addObjectDescriptor(BVProject::projectDescriptor());
        EXPersistenceManager::addObjectDescriptor(BVTask::taskDescriptor());
        if (createTables()) {
            ASSERT_TRUE(EXPersistenceManager::createSchema());
        }
    }
    void TearDown() override
    {
        broker.reset();
        db.close();
    }
    virtual bool createTables() const { return true; }

    void exec(const QString& sql) { ASSERT_TRUE(db.exec(sql)) << qPrintable(sql); }
    // The first column of the first row; -1 when there is none.
    int64_t scalar(const QString& sql) { return db.scalar(sql); }
    // The first column of every row, as text.
    QStringList column(const QString& sql)
    {
        QStringList values;
        auto statement = broker->createStatement();
        if (statement->prepareAndExecute(sql))
            while (statement->nextResult())
                values.append(statement->readString());
        return values;
    }
    bool indexExists(const QString& name)
    {
        return scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = '"
                      + name + "'")
            == 1;
    }

    // Persists a project; `sequence` 0 lets the placement rules choose.
    std::shared_ptr<BVProject> addProject(const QString& name, int64_t status = 1,
                                          int64_t sequence = 0)
    {
        auto project = std::make_shared<BVProject>();
        project->setName(name);
        project->setStatus(status);
        project->setSequence(sequence);
        EXPECT_TRUE(broker->persistObject(*project)) << qPrintable(name);
        return project;
    }
    std::shared_ptr<BVCategory> addCategory(const QString& name, int64_t type = 2,
                                            int64_t sequence = 0)
    {
        auto category = BVCategory::newCategoryWithType(type, name, 3);
        category->setSequence(sequence);
        EXPECT_TRUE(broker->persistObject(*category)) << qPrintable(name);
        return category;
    }
    // An open task with a position (a next task) unless a due date is given.
    std::shared_ptr<BVTask> addTask(const QString& name, int64_t project, int64_t category = 0,
                                    int64_t status = 2, const QDateTime& due = QDateTime())
    {
        auto task = std::make_shared<BVTask>();
        task->setName(name);
        task->setStatus(status);
        task->setProjectRef(project);
        task->setCategoryRef(category);
        task->setDue(due);
        EXPECT_TRUE(broker->persistObject(*task)) << qPrintable(name);
        return task;
    }

    TestDatabase db;
    std::shared_ptr<EXBroker> broker;
};
