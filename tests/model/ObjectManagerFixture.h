// A database with every table of the application, the built-in objects (the Miscellaneous
// project and the WaitingFor and ToDos categories) and the object manager on its user broker.
#pragma once

#include "model/BVCategory.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "storage/EXDeletedSyncedObject.h"
#include "storage/EXPersistenceManager.h"

#include "SqlTrace.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

class ObjectManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves SetUp at once and gtest then skips the test body, so no test runs
        // on a half-built database.
        ASSERT_TRUE(db.open(QStringLiteral("objects.sql")));
        for (const EXPersistentObjectDescriptor* d :
             std::initializer_list<const EXPersistentObjectDescriptor*>{
                 &EXDeletedSyncedObject::deletedSyncedObjectDescriptor(),
                 &BVCategory::categoryDescriptor(), &BVProject::projectDescriptor(),
                 &BVTask::taskDescriptor()}) {
            EXPersistenceManager::addObjectDescriptor(*d);
            ASSERT_TRUE(EXPersistenceManager::createSchemaPart(*d));
        }
        // The manager is used through static calls, so what an earlier test left in it must go
        // before this database's broker is set.
        BVObjectManager::resetForTesting();
        BVObjectManager::setUserBroker(db.broker);
        auto waitingFor = BVCategory::newCategoryWithType(0, "${WaitingFor}", 2);
        auto toDos = BVCategory::newCategoryWithType(1, "${ToDos}", 3);
        ASSERT_TRUE(db.broker->persistObject(*waitingFor));
        ASSERT_TRUE(db.broker->persistObject(*toDos));
        auto miscellaneous = BVProject::newMiscellaneousProject();
        ASSERT_TRUE(db.broker->persistObject(*miscellaneous));
        toDosId = toDos->oid();
        waitingForId = waitingFor->oid();
        miscellaneousId = miscellaneous->oid();
    }
    void TearDown() override
    {
        BVObjectManager::resetForTesting();
        db.close();
    }

    // Project 0 leaves the choice to the manager, which files the task under Miscellaneous. The
    // check is an EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
    std::shared_ptr<BVTask> addTask(const QString& name, int64_t status = 2,
                                    int64_t project = 0, const QDateTime& due = QDateTime())
    {
        auto task = std::make_shared<BVTask>();
        task->setName(name);
        task->setStatus(status);
        task->setProjectRef(project);
        task->setDue(due);
        EXPECT_TRUE(BVObjectManager::addTask(*task)) << qPrintable(name);
        return task;
    }
    std::shared_ptr<BVProject> addProject(const QString& name, int64_t category = 0)
    {
        auto project = BVObjectManager::newProject();
        project->setName(name);
        if (category)
            project->setCategoryRef(category);
        EXPECT_TRUE(BVObjectManager::addProject(*project)) << qPrintable(name);
        return project;
    }
    // Asks by id, because a move shifts other tasks in the database while the test's own object
    // keeps its old position.
    int64_t sequenceOf(const std::shared_ptr<BVTask>& task)
    {
        return BVObjectManager::taskWithId(task->oid())->sequence();
    }

    TestDatabase db;
    int64_t toDosId = 0, waitingForId = 0, miscellaneousId = 0;
};
