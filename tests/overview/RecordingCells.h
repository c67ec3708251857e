// Recording row cells: a task cell that writes what a test "typed" into the task it is asked to
// fill, and a navigation cell that keeps what it was given.
#pragma once

#include "overview/BVOverviewNavigationCell.h"
#include "overview/BVOverviewTaskCell.h"

#include "model/BVTask.h"

#include <QStringList>

#include <functional>

class RecordingTaskCell : public BVOverviewTaskCell {
public:
    explicit RecordingTaskCell(BVIndexPath path = BVIndexPath()) : path(path) {}

    BVIndexPath indexPath() const override { return path; }
    void configureWithTask(const std::shared_ptr<BVTask>& task) override
    {
        configuredTask = task;
        calls.append(QStringLiteral("configureWithTask %1").arg(task ? task->oid() : -1));
    }
    bool inlineEditTask(BVTask& task) override
    {
        calls.append(QStringLiteral("inlineEditTask"));
        if (edit)
            return edit(task);
        if (typedName.isNull() || task.name() == typedName)
            return false;
        task.setName(typedName);
        return true;
    }
    bool canInlineInsert() const override { return !typedName.isEmpty(); }
    void setShowStatusChanged(bool show) override { showStatusChanged = show; }

    BVIndexPath path;
    QString typedName; // null: nothing typed
    // When set, what the row's controls write into the task (answering whether they changed it)
    // in place of the typed name.
    std::function<bool(BVTask&)> edit;
    std::shared_ptr<BVTask> configuredTask;
    bool showStatusChanged = false;
    QStringList calls;
};

class RecordingNavigationCell : public BVOverviewNavigationCell {
public:
    explicit RecordingNavigationCell(BVIndexPath path = BVIndexPath()) : path(path) {}

    BVIndexPath indexPath() const override { return path; }
    void setTitle(const QString& text) override { title = text; }
    void setDescription(const QString& text) override { description = text; }
    void setBadgeText(const QString& text) override { badgeText = text; }
    void setIndicatorImage(const std::shared_ptr<BVImage>& image) override { indicator = image; }

    BVIndexPath path;
    QString title, description, badgeText;
    std::shared_ptr<BVImage> indicator;
};
