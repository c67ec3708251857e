// The data of one side of a sync test, edited and read the way a user's edits reach the database
// (through the object manager): text commands that add, edit, delete and move categories,
// projects and tasks by name, and a dump of every object as comparable lines. The test process
// (client) and the test peer program (server) share it.
#pragma once

#include "model/BVCategory.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "storage/EXBroker.h"

#include <QStringList>

#include <algorithm>

namespace syncworld {

inline std::shared_ptr<BVCategory> category(EXBroker& broker, const QString& name)
{
    return BVCategory::loadCategoryWithName(broker, name);
}

inline std::shared_ptr<BVProject> project(EXBroker& broker, const QString& name)
{
    return BVProject::loadProjectWithName(broker, name);
}

inline std::shared_ptr<BVTask> task(EXBroker& broker, const QString& name)
{
    const auto ids = BVTask::listAllWithBroker(broker);
    for (const int64_t id : ids.value_or(std::vector<int64_t>())) {
        auto loaded = BVTask::loadTask(broker, id);
        if (loaded && loaded->name() == name)
            return loaded;
    }
    return nullptr;
}

inline bool fill(EXBroker& broker, int categories, int projects, int tasks)
{
    if (!broker.beginTransaction())
        return false;
    std::vector<int64_t> categoryIds;
    std::vector<int64_t> projectIds;
    bool ok = true;
    for (int i = 0; ok && i < categories; ++i) {
        auto object = BVCategory::newCategoryWithType(BVCategory::TypeUser,
                                                      QStringLiteral("C%1").arg(i), 0);
        ok = broker.persistObject(*object);
        categoryIds.push_back(object->oid());
    }
    for (int i = 0; ok && i < projects; ++i) {
        auto object = BVObjectManager::newProject();
        object->setName(QStringLiteral("P%1").arg(i));
        object->setCategoryRef(categoryIds.empty() ? 0
                                                   : categoryIds[size_t(i) % categoryIds.size()]);
        ok = broker.persistObject(*object);
        projectIds.push_back(object->oid());
    }
    for (int i = 0; ok && !projectIds.empty() && i < tasks; ++i) {
        auto object = BVObjectManager::newTask();
        object->setName(QStringLiteral("T%1").arg(i));
        object->setProjectRef(projectIds[size_t(i) % projectIds.size()]);
        object->setCategoryRef(categoryIds.empty() ? 0
                                                   : categoryIds[size_t(i) % categoryIds.size()]);
        object->setStatus(BVTask::StatusActionable);
        ok = broker.persistObject(*object);
    }
    if (!ok || !broker.commitTransaction()) {
        broker.rollbackTransaction();
        return false;
    }
    BVObjectManager::clearAllCaches();
    return true;
}

// One command, fields separated by tabs; answers an error text, empty on success:
//   category NAME | project NAME CATEGORY | task NAME PROJECT CATEGORY
//   tasks COUNT PREFIX PROJECT CATEGORY      (COUNT tasks PREFIX0, PREFIX1, ...)
//   rename KIND OLD NEW | note KIND NAME TEXT (projects and tasks) | delete KIND NAME
//   move KIND NAME AFTER                      (AFTER empty: first; tasks within their project)
//   age KIND NAME SECONDS                     (the object's modification time goes back by
//                                              SECONDS; it still counts as changed here since
//                                              the last run)
//   fill CATEGORIES PROJECTS TASKS            (C0.., P0.. in them, T0.. spread over them; one
//                                              transaction, for large data sets)
//   due NAME ISO-DATE                         (a task's due date, UTC with milliseconds)
//   repeat NAME CODE | complete NAME          (a task's repeat code; a task completed)
//   rollover                                  (the repeating tasks' roll-over pass)
inline QString execute(EXBroker& broker, const QString& line)
{
    const QStringList f = line.split(QLatin1Char('\t'));
    const QString& verb = f.value(0);
    BVObjectManager::clearAllCaches();
    auto fail = [&](const char* why) { return QStringLiteral("%1: %2").arg(line, why); };
    if (verb == "category") {
        auto object = BVObjectManager::newCategory();
        object->setName(f.value(1));
        return BVObjectManager::addCategory(*object) ? QString() : fail("not added");
    }
    if (verb == "project") {
        auto object = BVObjectManager::newProject();
        const auto owner = category(broker, f.value(2));
        object->setName(f.value(1));
        object->setCategoryRef(owner ? owner->oid() : 0);
        return BVObjectManager::addProject(*object) ? QString() : fail("not added");
    }
    if (verb == "task" || verb == "tasks") {
        const bool many = verb == "tasks";
        const auto owner = project(broker, f.value(many ? 3 : 2));
        const auto kind = category(broker, f.value(many ? 4 : 3));
        if (!owner || !kind)
            return fail("no such project or category");
        const int count = many ? f.value(1).toInt() : 1;
        std::vector<std::shared_ptr<BVTask>> tasks;
        for (int i = 0; i < count; ++i) {
            auto object = BVObjectManager::newTask();
            object->setName(many ? f.value(2) + QString::number(i) : f.value(1));
            object->setProjectRef(owner->oid());
            object->setCategoryRef(kind->oid());
            object->setStatus(BVTask::StatusActionable);
            tasks.push_back(std::move(object));
        }
        return BVObjectManager::insertTasksAfterTask(tasks, nullptr) ? QString()
                                                                     : fail("not added");
    }
    if (verb == "due" || verb == "repeat" || verb == "complete") {
        auto object = task(broker, f.value(1));
        if (!object)
            return fail("no such task");
        if (verb == "due")
            object->setDue(QDateTime::fromString(f.value(2), Qt::ISODateWithMs));
        else if (verb == "repeat")
            object->setRepeat(f.value(2).toLongLong());
        else
            object->setStatus(BVTask::StatusCompleted);
        return BVObjectManager::saveTask(*object) ? QString() : fail("not saved");
    }
    if (verb == "rollover") {
        BVObjectManager::updateRepeatingTasks();
        BVObjectManager::clearAllCaches();
        return QString();
    }
    if (verb == "fill")
        return fill(broker, f.value(1).toInt(), f.value(2).toInt(), f.value(3).toInt())
            ? QString()
            : fail("not filled");
    const QString& kind = f.value(1);
    if (verb == "rename" || verb == "note") {
        const QString value = f.value(3);
        if (kind == "category") {
            auto object = category(broker, f.value(2));
            if (!object)
                return fail("no such category");
            object->setName(value);
            return BVObjectManager::saveCategory(*object) ? QString() : fail("not saved");
        }
        if (kind == "project") {
            auto object = project(broker, f.value(2));
            if (!object)
                return fail("no such project");
            verb == "rename" ? object->setName(value) : object->setNotes(value);
            return BVObjectManager::saveProject(*object) ? QString() : fail("not saved");
        }
        auto object = task(broker, f.value(2));
        if (!object)
            return fail("no such task");
        verb == "rename" ? object->setName(value) : object->setNotes(value);
        return BVObjectManager::saveTask(*object) ? QString() : fail("not saved");
    }
    if (verb == "delete") {
        if (kind == "category") {
            auto object = category(broker, f.value(2));
            return object && BVObjectManager::deleteCategory(*object) ? QString()
                                                                      : fail("not deleted");
        }
        if (kind == "project") {
            auto object = project(broker, f.value(2));
            return object && BVObjectManager::deleteProject(*object) ? QString()
                                                                     : fail("not deleted");
        }
        auto object = task(broker, f.value(2));
        return object && BVObjectManager::deleteTask(*object) ? QString() : fail("not deleted");
    }
    if (verb == "age") {
        std::shared_ptr<BVBrivantaObject> object;
        if (kind == "category")
            object = category(broker, f.value(2));
        else if (kind == "project")
            object = project(broker, f.value(2));
        else
            object = task(broker, f.value(2));
        if (!object)
            return fail("no such object");
        // Only the value's time moves: the row's local change time stays now.
        const bool maintained = broker.autoMaintainModified();
        broker.setAutoMaintainModified(false);
        object->setModified(object->modified().addSecs(-f.value(3).toLongLong()));
        bool saved = false;
        if (broker.beginTransaction()) {
            saved = broker.saveObject(*object) && broker.commitTransaction();
            if (!saved)
                broker.rollbackTransaction();
        }
        broker.setAutoMaintainModified(maintained);
        BVObjectManager::clearAllCaches();
        return saved ? QString() : fail("not saved");
    }
    if (verb == "move") {
        const QString after = f.value(3);
        bool moved = false;
        broker.beginTransaction();
        if (kind == "category") {
            auto object = category(broker, f.value(2));
            const auto anchor = after.isEmpty() ? nullptr : category(broker, after);
            moved = object && object->moveBehindCategoryWithId(broker, anchor ? anchor->oid() : 0);
        } else if (kind == "project") {
            auto object = project(broker, f.value(2));
            const auto anchor = after.isEmpty() ? nullptr : project(broker, after);
            moved = object && object->moveBehindProjectWithId(broker, anchor ? anchor->oid() : 0);
        } else {
            auto object = task(broker, f.value(2));
            const auto anchor = after.isEmpty() ? nullptr : task(broker, after);
            moved = object && object->moveBehindTaskWithId(broker, anchor ? anchor->oid() : 0);
        }
        if (!moved || !broker.commitTransaction()) {
            broker.rollbackTransaction();
            return fail("not moved");
        }
        BVObjectManager::clearAllCaches();
        return QString();
    }
    return fail("unknown command");
}

// Every object as a line naming its references by name, sorted; then the order lines (names in
// sort order: categories, projects, and the tasks of each project's main order).
inline QStringList dump(EXBroker& broker)
{
    QStringList objects;
    QStringList categoryOrder;
    QHash<int64_t, QString> categoryNames;
    for (const int64_t id :
         BVCategory::listAllIdsWithBroker(broker).value_or(std::vector<int64_t>())) {
        const auto c = BVCategory::loadCategory(broker, id);
        categoryNames.insert(id, c->name());
        categoryOrder << c->name();
        objects << QStringLiteral("category\t%1\t%2\t%3")
                       .arg(c->name())
                       .arg(c->type())
                       .arg(c->indicator());
    }
    QStringList projectOrder;
    QHash<int64_t, QString> projectNames;
    for (const int64_t id : BVProject::listAllWithBroker(broker).value_or(std::vector<int64_t>())) {
        const auto p = BVProject::loadProject(broker, id);
        projectNames.insert(id, p->name());
        projectOrder << p->name();
        objects << QStringLiteral("project\t%1\t%2\t%3\t%4\t%5")
                       .arg(p->name())
                       .arg(p->type())
                       .arg(categoryNames.value(p->categoryRef(), QStringLiteral("?")))
                       .arg(p->notes())
                       .arg(p->status());
    }
    QMap<QString, QList<std::pair<int64_t, QString>>> taskOrder;
    for (const int64_t id : BVTask::listAllWithBroker(broker).value_or(std::vector<int64_t>())) {
        const auto t = BVTask::loadTask(broker, id);
        const QString owner = projectNames.value(t->projectRef(), QStringLiteral("?"));
        // A due date, when set, ends the line (with the repeat code): the records of a repeating
        // task's occurrences differ by it.
        objects << QStringLiteral("task\t%1\t%2\t%3\t%4\t%5")
                           .arg(t->name(), owner,
                                categoryNames.value(t->categoryRef(), QStringLiteral("?")),
                                t->notes())
                           .arg(t->status())
                + (t->due().isValid() ? QStringLiteral("\t%1\t%2")
                                            .arg(t->due().toUTC().toString(Qt::ISODateWithMs))
                                            .arg(t->repeat())
                                      : QString());
        if (t->sequence() > 0)
            taskOrder[owner].append({t->sequence(), t->name()});
    }
    objects.sort();
    objects << QStringLiteral("order categories\t") + categoryOrder.join(',');
    objects << QStringLiteral("order projects\t") + projectOrder.join(',');
    for (auto it = taskOrder.begin(); it != taskOrder.end(); ++it) {
        auto rows = it.value();
        std::sort(rows.begin(), rows.end());
        QStringList names;
        for (const auto& row : rows)
            names << row.second;
        objects << QStringLiteral("order tasks %1\t").arg(it.key()) + names.join(',');
    }
    return objects;
}

} // namespace syncworld
