// BVChecklistDetailController: the "save as checklist" form: the checklist's name. OK stores a
// new checklist with copies of the tasks the user chose in the tool (the selected rows, or with
// none selected in the Projects or Categories tool, the rows its filter shows).
#pragma once

#include "overview/BVDetailController.h"

class BVProject;

class BVChecklistDetailController : public BVDetailController {
public:
    // The checklist: a project of status 9.
    const std::shared_ptr<BVProject>& project() const { return project_; }
    void setProject(std::shared_ptr<BVProject> project) { project_ = std::move(project); }
    bool infoMode() const { return infoMode_; }
    void setInfoMode(bool infoMode) { infoMode_ = infoMode; }

    QString title() override;
    int64_t countFields(int64_t section) override { return section == 0 ? 1 : 0; }
    QString nameForField(int64_t field, int64_t section) override;
    QVariant valueForField(int64_t field, int64_t section) override;
    int32_t editorTypeForField(int64_t field, int64_t section) override;
    void valueChangedForField(int64_t field, int64_t section, const QVariant& value) override;
    // Validates the name and stores; a failed write keeps the form open with an error sheet.
    void didInvokeOkAction() override;
    void didInvokeCancelAction() override;

private:
    std::shared_ptr<BVProject> project_;
    bool infoMode_ = false;
};
