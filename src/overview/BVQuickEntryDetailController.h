// BVQuickEntryDetailController: the quick-entry form: one line of subject with inline commands
// (flag, priority, due date, project, category, assignee), project, status, due, category and
// notes. OK adds the task and offers a fresh one, so the panel stays open for the next entry.
#pragma once

#include "overview/BVDetailController.h"

class BVTask;

class BVQuickEntryDetailController : public BVDetailController {
public:
    const std::shared_ptr<BVTask>& task() const { return task_; }
    void setTask(std::shared_ptr<BVTask> task) { task_ = std::move(task); }

    // Applies the commands of `text` to the task and answers the text without them.
    QString interpretSubjectCommands(const QString& text);

    QString title() override;
    int64_t countFields(int64_t section) override;
    QString nameForField(int64_t field, int64_t section) override;
    QVariant valueForField(int64_t field, int64_t section) override;
    int32_t editorTypeForField(int64_t field, int64_t section) override;
    std::shared_ptr<EXChoiceList> choiceSetForField(int64_t field, int64_t section) override;
    BVImageMap iconMapForField(int64_t field, int64_t section) override;
    void valueChangedForField(int64_t field, int64_t section, const QVariant& value) override;
    // Adds the task and shows a fresh Inbox task; an empty subject, or an add that fails, keeps
    // the task and every field and shows an error sheet.
    void didInvokeOkAction() override;
    void didInvokeCancelAction() override;

private:
    // The project, its category and the Actionable status; nothing for a project that is gone.
    void takeProject(int64_t projectId);

    std::shared_ptr<BVTask> task_;
};
