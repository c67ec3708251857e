// BVProjectDetailController: the form of a project: name and status; priority, due and tag;
// category and notes. Adds a new project on OK (a sheet) or saves each edit (info mode).
#pragma once

#include "overview/BVDetailController.h"

class BVProject;
class BVProjectDetailController;

// Told after OK stored the project (added or saved).
class BVProjectDetailControllerDelegate {
public:
    virtual ~BVProjectDetailControllerDelegate() = default;
    virtual void didAddProject(BVProjectDetailController& controller,
                               const std::shared_ptr<BVProject>& project) = 0;
};

class BVProjectDetailController : public BVDetailController {
public:
    const std::shared_ptr<BVProject>& project() const { return project_; }
    void setProject(std::shared_ptr<BVProject> project) { project_ = std::move(project); }
    bool infoMode() const { return infoMode_; }
    void setInfoMode(bool infoMode) { infoMode_ = infoMode; }
    // Not owned; the delegate clears itself before it goes.
    BVProjectDetailControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(BVProjectDetailControllerDelegate* delegate) { delegate_ = delegate; }

    QString title() override;
    int64_t countSections() override { return 3; }
    int64_t countFields(int64_t section) override;
    QString nameForField(int64_t field, int64_t section) override;
    QVariant valueForField(int64_t field, int64_t section) override;
    // The Miscellaneous project's status is fixed.
    bool fieldIsEditable(int64_t field, int64_t section) override;
    int32_t editorTypeForField(int64_t field, int64_t section) override;
    std::shared_ptr<EXChoiceList> choiceSetForField(int64_t field, int64_t section) override;
    BVImageMap iconMapForField(int64_t field, int64_t section) override;
    // In info mode a failed save shows an error sheet and the form shows the stored project.
    void valueChangedForField(int64_t field, int64_t section, const QVariant& value) override;
    // Validates the name and stores; a failed write keeps the form open with an error sheet.
    void didInvokeOkAction() override;
    void didInvokeCancelAction() override;

private:
    std::shared_ptr<BVProject> project_;
    bool infoMode_ = false;
    BVProjectDetailControllerDelegate* delegate_ = nullptr;
};
