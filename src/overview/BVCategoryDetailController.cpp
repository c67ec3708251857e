// BVCategoryDetailController: the category form's fields, edits and OK.
#include "overview/BVCategoryDetailController.h"

#include "overview/BVDetail.h"
#include "overview/BVFormFields.h"
#include "overview/BVOverviewModel.h"

#include "core/Log.h"
#include "model/BVCategory.h"
#include "model/BVObjectManager.h"

namespace {

// Backs the form of one category by mapping its field positions to the name and the indicator.
// Edits go straight into the shared category object. In info mode each one is saved at once;
// otherwise they wait there until OK validates and stores them. Both paths end by telling the
// navigation model, so its rows follow the change. The kind below fills the keys of the error
// sheets.
const QString kKind = QStringLiteral("Category");

enum Field { Name, Indicator, None };

const BVFormFields<Field>& fields()
{
    // Made at the first call and shared by all controllers of this class.
    static const BVFormFields<Field> table {
        {{Name, "Name", BVEditorText},
         {Indicator, "Indicator", BVEditorPopUpChoice, BVFormChoice::Indicator}}};
    return table;
}

} // namespace

QString BVCategoryDetailController::title()
{
    // An oid of 0 marks a category not stored yet, so a new category, like no category at all,
    // gets the "AddCategory" title.
    return EXLocalizable::localize(category_ && category_->oid() != 0
                                       ? QStringLiteral("CategoryDetail")
                                       : QStringLiteral("AddCategory"));
}

int64_t BVCategoryDetailController::countFields(int64_t section)
{
    return fields().countFields(section);
}

QString BVCategoryDetailController::nameForField(int64_t field, int64_t section)
{
    return fields().label(field, section);
}

QVariant BVCategoryDetailController::valueForField(int64_t field, int64_t section)
{
    if (!category_)
        return QVariant();
    // None is the fallback given to the lookup, and it leads to the invalid value at the end.
    switch (fields().field(field, section, None)) {
    case Name:
        return EXLocalizable::localizeName(category_->name());
    case Indicator:
        // The cast settles which QVariant constructor is taken; valueChangedForField reads the
        // number back with toLongLong.
        return qint64(category_->indicator());
    case None:
        break;
    }
    return QVariant();
}

int32_t BVCategoryDetailController::editorTypeForField(int64_t field, int64_t section)
{
    return fields().editor(field, section);
}

std::shared_ptr<EXChoiceList>
BVCategoryDetailController::choiceSetForField(int64_t field, int64_t section)
{
    return fields().choiceSet(field, section);
}

BVImageMap BVCategoryDetailController::iconMapForField(int64_t field, int64_t section)
{
    return fields().iconMap(field, section);
}

void BVCategoryDetailController::valueChangedForField(int64_t field, int64_t section,
                                                      const QVariant& value)
{
    if (!category_)
        return;
    switch (fields().field(field, section, None)) {
    case Name:
        platform::log(QStringLiteral("   SET NAME"));
        category_->setName(value.toString());
        break;
    case Indicator:
        platform::log(QStringLiteral("   SET INDICATOR"));
        category_->setIndicator(value.toLongLong());
        break;
    case None:
        // Leaving here keeps an unknown field from causing a save or an update of the navigation
        // model.
        return;
    }
    if (!infoMode_)
        return;
    if (!BVObjectManager::saveCategory(*category_)) {
        platform::log(QStringLiteral("WARNING: Could not save info-edited category"));
        showSaveFailedSheet(BVObjectManager::isNameOfCategoryUnique(*category_), kKind);
        // The object still holds the refused edit, so the stored category takes its place before
        // the form re-reads its fields. When none is found, the edited object stays.
        if (auto stored = BVObjectManager::categoryWithId(category_->oid()))
            category_ = stored;
        if (detail())
            detail()->reloadData();
    }
    // Reached after a failed save too; the model is then given the category that was read back.
    if (BVOverviewModel* model = navigationModel())
        model->didUpdateObject(*category_);
}

void BVCategoryDetailController::didInvokeOkAction()
{
    platform::log(QStringLiteral("BVCategoryDetailController: okActionInvoked"));
    if (!category_)
        return;
    if (!validateName(category_->name(), BVObjectManager::isNameOfCategoryUnique(*category_),
                      kKind))
        return;
    // Noted before the write, so the choice between update and insert at the end does not depend
    // on what addCategory does to the oid.
    const bool stored = category_->oid() != 0;
    if (!(stored ? BVObjectManager::saveCategory(*category_)
                 : BVObjectManager::addCategory(*category_))) {
        // Uniqueness is asked again after the failure, so the sheet can tell a duplicate name from
        // other causes.
        showSaveFailedSheet(BVObjectManager::isNameOfCategoryUnique(*category_), kKind);
        return;
    }
    // Fetched before the form closes, because the way to the model leads through the detail.
    BVOverviewModel* model = navigationModel();
    if (detail())
        detail()->close();
    // The controller lets go of the category, so another OK stops at the null check, while the
    // local pointer keeps the object alive for the calls below.
    const auto category = std::exchange(category_, nullptr);
    if (!model)
        return;
    if (stored)
        model->didUpdateObject(*category);
    else
        model->didInsertObject(*category);
}

void BVCategoryDetailController::didInvokeCancelAction()
{
    platform::log(QStringLiteral("BVCategoryDetailController: cancelActionInvoked"));
    BVDetailController::didInvokeCancelAction();
}
