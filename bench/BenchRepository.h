// The parts of a benchmark repository that the model benchmarks share: the stored classes, and
// the built-in objects with a number of user categories.
#pragma once

#include "model/BVCategory.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "storage/EXBroker.h"
#include "storage/EXDeletedSyncedObject.h"
#include "storage/EXPersistenceManager.h"

#include <initializer_list>

// Registers the model's stored classes with the engine; `create` also makes their tables.
inline void registerModelDescriptors(bool create)
{
    for (const EXPersistentObjectDescriptor* d :
         std::initializer_list<const EXPersistentObjectDescriptor*>{
             &EXDeletedSyncedObject::deletedSyncedObjectDescriptor(),
             &BVCategory::categoryDescriptor(), &BVProject::projectDescriptor(),
             &BVTask::taskDescriptor()}) {
        EXPersistenceManager::addObjectDescriptor(*d);
        if (create)
            EXPersistenceManager::createSchemaPart(*d);
    }
}

// WaitingFor (id 1), ToDos (2), then user categories "Category 0" ... (ids 3 ...), and the
// Miscellaneous project (id 1).
inline void addBuiltInsAndCategories(EXBroker& broker, int categories)
{
    broker.persistObject(*BVCategory::newCategoryWithType(0, "${WaitingFor}", 0));
    broker.persistObject(*BVCategory::newCategoryWithType(1, "${ToDos}", 1));
    for (int c = 0; c < categories; ++c)
        broker.persistObject(
            *BVCategory::newCategoryWithType(2, QStringLiteral("Category %1").arg(c), 2));
    broker.persistObject(*BVProject::newMiscellaneousProject());
}
