// The benchmarks' data set: 100,000 tasks in 200 projects (a tenth of them completed) and 20
// categories; 40 % of the tasks completed, 30 % dated across two years around today. Made once
// per program in a database of its own in the data folder, with the object manager on it.
#pragma once

#include "BenchRepository.h"

#include "model/BVObjectManager.h"
#include "storage/NXSessionFactory.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"

#include <QDir>
#include <QFile>

#include <random>

struct TaskWorld {
    static constexpr int kTasks = 100000;
    static constexpr int kProjects = 200;
    static constexpr int kCategories = 20;

    // `tasks` below kTasks makes a smaller world; 0 an empty one (built-ins only, no projects).
    explicit TaskWorld(const char* fileName, int tasks = kTasks)
    {
        QDir().mkpath(NXSessionFactory::pathForBaseFolder(1));
        QFile::remove(NXSessionFactory::databasePathForFileName(fileName, 1));
        EXPersistenceManager::setSchemaPrefix("bv_");
        EXPersistenceManager::setFullTextIndexingEnabled(true);
        NXSessionFactory::createInstance(fileName, 1);
        NXSessionFactory::instance()->createAndOpenDatabase();
        broker = std::make_shared<EXBroker>(NXSessionFactory::instance()->mainSession());
        EXPersistenceManager::setSchemaBroker(broker);
        registerModelDescriptors(true);
        BVObjectManager::setUserBroker(broker);
        broker->beginTransaction();
        addBuiltInsAndCategories(*broker, kCategories);
        for (int p = 0; p < (tasks > 0 ? kProjects : 0); ++p) {
            BVProject project;
            project.setName(QStringLiteral("Project %1").arg(p));
            project.setStatus(p % 10 == 0 ? 2 : 1);
            broker->persistObject(project);
        }
        std::mt19937 random(42);
        const QDateTime today = EXDateFactory::today(EXCalendar::currentCalendar());
        for (int i = 0; i < tasks; ++i) {
            BVTask task;
            const int roll = int(random() % 100);
            task.setStatus(roll < 40 ? 4 : roll < 70 ? 2 : roll < 80 ? 3 : roll < 90 ? 0
                         : roll < 95 ? 1 : 6);
            task.setProjectRef(2 + int64_t(random() % kProjects));
            task.setCategoryRef(3 + int64_t(random() % kCategories));
            task.setPriority(int64_t(random() % 5));
            task.setFlagged(random() % 20 == 0);
            if (random() % 10 < 3)
                task.setDue(today.addDays(int(random() % 730) - 365));
            task.setName(QStringLiteral("Task %1 about things").arg(i));
            broker->persistObject(task);
            if (task.status() == 2 && !task.due().isValid())
                openTaskId = task.oid();
        }
        broker->commitTransaction();
    }
    std::shared_ptr<EXBroker> broker;
    int64_t openTaskId = 0;
};
