// BVCategoryDetailController: the form of a category: name and indicator. Adds a new category
// on OK (a sheet) or saves each edit (info mode).
#pragma once

#include "overview/BVDetailController.h"

class BVCategory;

class BVCategoryDetailController : public BVDetailController {
public:
    const std::shared_ptr<BVCategory>& category() const { return category_; }
    void setCategory(std::shared_ptr<BVCategory> category) { category_ = std::move(category); }
    bool infoMode() const { return infoMode_; }
    void setInfoMode(bool infoMode) { infoMode_ = infoMode; }

    QString title() override;
    int64_t countFields(int64_t section) override;
    QString nameForField(int64_t field, int64_t section) override;
    QVariant valueForField(int64_t field, int64_t section) override;
    int32_t editorTypeForField(int64_t field, int64_t section) override;
    std::shared_ptr<EXChoiceList> choiceSetForField(int64_t field, int64_t section) override;
    BVImageMap iconMapForField(int64_t field, int64_t section) override;
    // In info mode a failed save shows an error sheet and the form shows the stored category.
    void valueChangedForField(int64_t field, int64_t section, const QVariant& value) override;
    // Validates the name and stores; a failed write keeps the form open with an error sheet.
    void didInvokeOkAction() override;
    void didInvokeCancelAction() override;

private:
    std::shared_ptr<BVCategory> category_;
    bool infoMode_ = false;
};
