// BVTaskDetailController: the form of one task (the info panel): subject, project and status;
// priority, flag, due, repeat and reminder; category, assignee and notes. In info mode each edit
// is saved at once and announced to the tool's model and the badges.
#pragma once

#include "overview/BVCustomRepeatPopover.h"
#include "overview/BVDetailController.h"

class BVTask;

class BVTaskDetailController : public BVDetailController,
                               public BVMacCustomRepeatControllerDelegate {
public:
    // Makes its custom-repeat editor through the installed factory (none without one).
    BVTaskDetailController();
    ~BVTaskDetailController() override;

    const std::shared_ptr<BVTask>& task() const { return task_; }
    // Also notes the task as stored now, to tell later changes made elsewhere.
    void setTask(std::shared_ptr<BVTask> task);
    bool infoMode() const { return infoMode_; }
    void setInfoMode(bool infoMode) { infoMode_ = infoMode; }
    // Null when no factory was installed.
    BVCustomRepeatPopover* customRepeatController() const { return customRepeat_.get(); }

    QString title() override;
    int64_t countSections() override { return 3; }
    int64_t countFields(int64_t section) override;
    QString nameForField(int64_t field, int64_t section) override;
    QVariant valueForField(int64_t field, int64_t section) override;
    // Reminder only while the task has a due date.
    bool fieldIsEditable(int64_t field, int64_t section) override;
    int32_t editorTypeForField(int64_t field, int64_t section) override;
    std::shared_ptr<EXChoiceList> choiceSetForField(int64_t field, int64_t section) override;
    BVImageMap iconMapForField(int64_t field, int64_t section) override;
    // Applies the edit to the task; in info mode, to the stored task as it is now (a change made
    // elsewhere meanwhile is kept), then saves and announces it. A task deleted meanwhile is not
    // brought back: the form closes. A failed save shows an error sheet and the form and its row
    // show the stored task again.
    void valueChangedForField(int64_t field, int64_t section, const QVariant& value) override;

    // In info mode, shows the task as stored now when it changed elsewhere (a row, a menu
    // command, a sync) while the person is not working in the form; a task deleted meanwhile
    // closes the form.
    void followStoredTask();

    void customRepeatControllerDidChooseRepeat(BVCustomRepeatPopover& popover) override;
    void customRepeatControllerDidCancelRepeat(BVCustomRepeatPopover& popover) override;

private:
    // False when the stored task is gone (the form was closed).
    bool takeStoredTask(bool* reread = nullptr);
    // Answers false when the edit changes nothing and must not be saved.
    bool apply(int64_t field, int64_t section, const QVariant& value);
    void setDue(const QDateTime& due);
    void saveAndAnnounce(int64_t previousStatus, const QDateTime& previousDue,
                         int64_t previousCategory, int64_t previousProject);

    std::shared_ptr<BVTask> task_;
    // The task as stored when the form last read or saved it; null for an unsaved task.
    std::shared_ptr<BVTask> stored_;
    bool infoMode_ = false;
    std::unique_ptr<BVCustomRepeatPopover> customRepeat_;
};
