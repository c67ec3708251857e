// The tasks a journey starts from, written into the application's own database in the test's
// home before the application starts, and read back after it has quit.
#pragma once

#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVSchemaManager.h"
#include "model/BVTask.h"
#include "storage/EXPersistenceManager.h"
#include "storage/NXSessionFactory.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"
#include "values/NXEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <optional>

class SeededTasks {
public:
    // Opens (making it when needed) the database the application opens; isOpen() tells.
    SeededTasks()
    {
        // As the application makes it: in the desktop's data folder, with its full-text table.
        NXEnvironment::setDesktop(true);
        EXPersistenceManager::setFullTextIndexingEnabled(true);
        int32_t baseFolder = BVSchemaManager::standardBaseFolder();
        const QString path = BVSchemaManager::schemaPathUsingBaseFolder(baseFolder);
        QDir().mkpath(
            QFileInfo(NXSessionFactory::databasePathForFileName(path, baseFolder)).path());
        open_ = BVSchemaManager::openSchema(path, baseFolder);
    }
    // Closes the database, so that the application may open it.
    ~SeededTasks() { close(); }
    SeededTasks(const SeededTasks&) = delete;
    SeededTasks& operator=(const SeededTasks&) = delete;

    bool isOpen() const { return open_; }
    void close()
    {
        if (open_)
            BVSchemaManager::closeSchema();
        open_ = false;
    }

    // An active project (status 1) or one of `status`; its id, 0 on failure.
    int64_t project(const QString& name, int64_t status = 1)
    {
        auto project = BVObjectManager::newProject();
        project->setName(name);
        project->setStatus(status);
        return BVObjectManager::addProject(*project) ? project->oid() : 0;
    }
    // A task of `status` in `projectId`, due `dueInDays` from today when given; its id, 0 on
    // failure.
    int64_t task(const QString& name, int64_t status, int64_t projectId,
                 std::optional<int> dueInDays = std::nullopt, bool flagged = false)
    {
        auto task = BVObjectManager::newTask();
        task->setName(name);
        task->setStatus(status);
        task->setProjectRef(projectId);
        task->setFlagged(flagged);
        if (dueInDays)
            task->setDue(EXDateFactory::today(EXCalendar::currentCalendar()).addDays(*dueInDays));
        return BVObjectManager::addTask(*task) ? task->oid() : 0;
    }
    // An actionable task in `projectId` due at 08:00 of the day; its id, 0 on failure.
    int64_t taskOn(const QString& name, int64_t projectId, int year, int month, int day)
    {
        auto task = BVObjectManager::newTask();
        task->setName(name);
        task->setStatus(2);
        task->setProjectRef(projectId);
        EXDateComponents date;
        date.year = year;
        date.month = month;
        date.day = day;
        task->setDue(EXDateFactory::standardizedDateFromComponents(
            date, EXCalendar::currentCalendar()));
        return BVObjectManager::addTask(*task) ? task->oid() : 0;
    }
    // The stored due date of the task named `name` (invalid: none); nullopt when there is no
    // such task.
    std::optional<QDateTime> dueOf(const QString& name)
    {
        const auto task = taskNamed(name);
        return task ? std::optional<QDateTime>(task->due()) : std::nullopt;
    }
    // The stored task named `name`; null when there is none.
    std::shared_ptr<BVTask> taskNamed(const QString& name)
    {
        const auto ids = BVTask::listAllWithBroker(*BVSchemaManager::schemaBroker());
        for (int64_t id : ids.value_or(BVTask::IdList()))
            if (auto task = BVObjectManager::taskWithId(id); task && task->name() == name)
                return task;
        return nullptr;
    }
    // The stored status of the task named `name`; nullopt when there is none.
    std::optional<int64_t> statusOf(const QString& name)
    {
        const auto task = taskNamed(name);
        return task ? std::optional<int64_t>(task->status()) : std::nullopt;
    }
    // How many tasks are stored, in every list.
    int64_t countTasks()
    {
        return int64_t(
            BVTask::listAllWithBroker(*BVSchemaManager::schemaBroker()).value_or(BVTask::IdList())
                .size());
    }

private:
    bool open_ = false;
};
