// BVCloudChoiceStepController: a question and its radio list.
#include "app/BVCloudChoiceStepController.h"

#include "values/EXChoiceList.h"
#include "values/EXLocalizable.h"

// Asks one question through a single radio-list row and keeps the answer as a number. The
// constructor builds the list once; the form then fetches it through choiceSetForField and writes
// the picked value back through valueChangedForField, and subclasses read it with choice(). The
// key pointers are stored uncopied, so they must outlive the step, as string literals do.
BVCloudChoiceStepController::BVCloudChoiceStepController(
    const char* titleKey, const char* descriptionKey, std::initializer_list<const char*> answerKeys)
    : titleKey_(titleKey), descriptionKey_(descriptionKey),
      choices_(std::make_shared<EXChoiceList>())
{
    // Numbering follows key order, and subclass constants depend on it: "DownloadChoice" gets 0,
    // "UploadChoice" gets 1.
    qint64 value = 0;
    for (const char* key : answerKeys)
        choices_->addItemWithTitle(EXLocalizable::localize(QString::fromLatin1(key)), value++);
}

QString BVCloudChoiceStepController::title()
{
    return EXLocalizable::localize(QString::fromLatin1(titleKey_));
}

QString BVCloudChoiceStepController::description()
{
    return EXLocalizable::localize(QString::fromLatin1(descriptionKey_));
}

QVariant BVCloudChoiceStepController::valueForField(int64_t field, int64_t section)
{
    return isRow(field, section) ? QVariant(qint64(choice_)) : QVariant();
}

std::shared_ptr<EXChoiceList> BVCloudChoiceStepController::choiceSetForField(int64_t field,
                                                                            int64_t section)
{
    return isRow(field, section) ? choices_ : nullptr;
}

void BVCloudChoiceStepController::valueChangedForField(int64_t field, int64_t section,
                                                       const QVariant& value)
{
    // An invalid variant leaves the earlier answer standing.
    if (isRow(field, section) && value.isValid())
        choice_ = value.toLongLong();
}
