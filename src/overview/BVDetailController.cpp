// BVDetailController: row heights and the closing defaults.
#include "overview/BVDetailController.h"

#include "overview/BVBrivantaOverviewController.h"
#include "overview/BVDetail.h"
#include "overview/BVOverviewModel.h"

#include "core/Log.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "values/EXLocalizable.h"

#include "values/EXChoiceList.h"

namespace {

// Gives the forms their shared behaviour: row heights, conversion of ids, error sheets, and the
// way from the form to the models behind it. That way starts at detail_ and passes through the
// overview controller, and each step answers null when a link is missing. Without a detail,
// closing, reloading and showing a sheet do nothing.
constexpr double kRowHeight = 22;

} // namespace

// Translates a form's answer into a height. 0 asks for the default: 22, or 22 for each choice of a
// radio list, so three choices give 66. Exactly 1 gives no height at all, and any other answer is
// used as it is, so a real height of 1 cannot be asked for.
double
BVDetailController::effectiveRowHeight(double answer, int32_t editorType, EXChoiceList* choices)
{
    if (answer == 0)
        return editorType == BVEditorRadioList && choices
            ? kRowHeight * double(choices->itemCount())
            : kRowHeight;
    if (answer == 1.0)
        return 0;
    return answer;
}

void BVDetailController::didInvokeOkAction()
{
    if (detail_)
        detail_->close();
}

void BVDetailController::didInvokeCancelAction()
{
    if (detail_)
        detail_->close();
}

// Ids travel through the fields as decimal text, and idFromValue turns them back: 42 becomes "42"
// and then 42 again.
QVariant BVDetailController::idValue(int64_t id)
{
    return QString::number(id);
}

int64_t BVDetailController::idFromValue(const QVariant& value)
{
    bool ok = false;
    const qlonglong id = value.toString().trimmed().toLongLong(&ok);
    // Empty text, text that is not a number and a number too large for 64 bits all give 0, the oid
    // of an object not stored yet.
    return ok ? id : 0;
}

QString BVDetailController::describeValue(const QVariant& value)
{
    // Tested first, since a null string would otherwise convert and come out as empty text.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("(null)");
    if (value.canConvert<QString>())
        return value.toString();
    return QString::fromLatin1(value.typeName());
}

BVBrivantaOverviewController* BVDetailController::owningController() const
{
    // The cast also gives null when the form was opened by another kind of overview controller.
    return detail_ ? dynamic_cast<BVBrivantaOverviewController*>(detail_->overviewController())
                   : nullptr;
}

BVOverviewModel* BVDetailController::overviewModel() const
{
    const auto* controller = owningController();
    // The pointer is borrowed from the controller; callers must not delete it.
    return controller ? controller->overviewModel().get() : nullptr;
}

BVOverviewModel* BVDetailController::navigationModel() const
{
    const auto* controller = owningController();
    return controller ? controller->navigationModel().get() : nullptr;
}

void BVDetailController::reloadField(int64_t field, int64_t section)
{
    if (detail_)
        detail_->reloadDataForField(field, section);
}

void BVDetailController::showErrorSheet(const QString& titleKey, const QString& textKey)
{
    if (detail_)
        detail_->showErrorSheetWithTitle(EXLocalizable::localize(titleKey),
                                         EXLocalizable::localize(textKey),
                                         EXLocalizable::localize(QStringLiteral("OK")));
}

bool BVDetailController::validateName(const QString& name, bool unique, const QString& kind)
{
    // Checked before uniqueness, so an empty name brings up one sheet only. The kind completes the
    // key: "Category" gives "ErrorCategoryNameNotSpecifiedTitle".
    if (name.isEmpty()) {
        showErrorSheet(QStringLiteral("Error%1NameNotSpecifiedTitle").arg(kind),
                       QStringLiteral("Error%1NameNotSpecifiedText").arg(kind));
        return false;
    }
    if (!unique) {
        showErrorSheet(QStringLiteral("Error%1NameNotUniqueTitle").arg(kind),
                       QStringLiteral("Error%1NameNotUniqueText").arg(kind));
        return false;
    }
    return true;
}

void BVDetailController::showSaveFailedSheet(bool nameUnique, const QString& kind)
{
    if (!nameUnique)
        showErrorSheet(QStringLiteral("Error%1NameNotUniqueTitle").arg(kind),
                       QStringLiteral("Error%1NameNotUniqueText").arg(kind));
    else
        showErrorSheet(QStringLiteral("Error%1NotSavedTitle").arg(kind),
                       QStringLiteral("Error%1NotSavedText").arg(kind));
}

// The project must not be null. It is passed by reference so that after a failed write the
// caller's own pointer can be switched to the stored project.
void BVDetailController::saveInfoEditedProject(std::shared_ptr<BVProject>& project,
                                               const QString& warning, const QString& kind)
{
    if (!BVObjectManager::saveProject(*project)) {
        platform::log(warning);
        showSaveFailedSheet(BVObjectManager::isNameOfProjectUnique(*project), kind);
        if (auto stored = BVObjectManager::projectWithId(project->oid()))
            project = stored;
        // Comes after the switch, so the fields are read from the stored project and the refused
        // edit disappears from the form.
        if (detail_)
            detail_->reloadData();
    }
    // Runs after success and failure alike, with whichever project the caller now holds.
    if (BVOverviewModel* model = navigationModel())
        model->didUpdateObject(*project);
}
