// BVCloudChoiceStepController: a wizard step that asks one question with a radio list of
// answers: the account step and the first sync's direction.
#pragma once

#include "app/BVCloudSyncingStepController.h"

class EXChoiceList;

class BVCloudChoiceStepController : public BVCloudSyncingStepController {
public:
    QString title() override;
    bool showsDescription() override { return true; }
    QString description() override;
    QVariant valueForField(int64_t field, int64_t section) override;
    std::shared_ptr<EXChoiceList> choiceSetForField(int64_t field, int64_t section) override;
    void valueChangedForField(int64_t field, int64_t section, const QVariant& value) override;
    // The first answer again.
    void resetToDefaults() override { choice_ = 0; }

protected:
    // The keys of the title, the description and the answers (valued 0, 1, ... in order).
    BVCloudChoiceStepController(const char* titleKey, const char* descriptionKey,
                                std::initializer_list<const char*> answerKeys);
    std::vector<Row> rows() const override { return {{"", BVEditorRadioList}}; }
    int64_t choice() const { return choice_; }

private:
    const char* titleKey_;
    const char* descriptionKey_;
    std::shared_ptr<EXChoiceList> choices_;
    int64_t choice_ = 0;
};
