// The application's own database over the benchmarks' world, in the data folder of $HOME, as the
// program opens it at start: the world's tasks with the repository row and synced-device table.
#pragma once

#include "TaskWorld.h"

#include "model/BVRepository.h"
#include "storage/EXSyncedDevice.h"

#include <QDir>

#include <initializer_list>

// The database's file, under $HOME (base folder 1) where the program looks for it.
inline constexpr const char* kApplicationDatabase = ".local/share/Brivanta/brivanta.sql";

inline QString applicationDatabasePath()
{
    return NXSessionFactory::databasePathForFileName(QString::fromLatin1(kApplicationDatabase), 1);
}

// `tasks` tasks (0: an empty database). Closes it again: the program (or another process) opens it.
inline void makeApplicationDatabase(int tasks)
{
    const QString data = QDir::homePath() + QStringLiteral("/.local/share");
    qputenv("XDG_DATA_HOME", data.toUtf8());
    QDir().mkpath(data + QStringLiteral("/Brivanta"));
    {
        TaskWorld world(kApplicationDatabase, tasks);
        for (const EXPersistentObjectDescriptor* d :
             std::initializer_list<const EXPersistentObjectDescriptor*> {
                 &EXSyncedDevice::syncedDeviceDescriptor(),
                 &BVRepository::repositoryDescriptor()}) {
            EXPersistenceManager::addObjectDescriptor(*d);
            EXPersistenceManager::createSchemaPart(*d);
        }
        BVRepository repository;
        world.broker->persistObject(repository);
    }
    EXPersistenceManager::setSchemaBroker(nullptr);
    NXSessionFactory::removeInstance();
}
