// BVMacOverview: the forms, alerts and printout a controller asks its screen for: a form in a
// sheet on the window, in the info panel or in the quick-entry panel, a confirmation or notice
// alert, and the printout of the list.
#include "screens/BVMacOverview.h"

#include "core/Log.h"
#include "overview/BVDetailController.h"
#include "platform/Alert.h"
#include "platform/PrintInfo.h"
#include "platform/PrintOperation.h"
#include "screens/BVMacDetail.h"
#include "screens/BVMacDetailPanel.h"
#include "screens/BVMacDetailSheet.h"
#include "screens/BVMacPanelManager.h"

#include <cmath>

namespace {

constexpr double QuickEntryWidth = 421;
constexpr double QuickEntryHeight = 285;

// The controller's form view when it is one of ours; null otherwise.
BVMacDetail* macDetail(const BVDetailController& controller)
{
    return dynamic_cast<BVMacDetail*>(controller.detail());
}

// Puts the detail into a panel, sized to the detail, the panel as its host.
void fillPanel(BVMacDetailPanel& panel, BVMacDetail* detail)
{
    // Taken first: the panel makes its content view as large as itself.
    const QSizeF size = detail->frame().size();
    panel.setDetail(detail);
    panel.setContentView(detail);
    panel.setContentSize(size);
}

} // namespace

BVMacDetailSheet* BVMacOverview::detailSheet() const
{
    return detailSheet_;
}

void BVMacOverview::showDetailWithController(const std::shared_ptr<BVDetailController>& controller,
                                             QSizeF size)
{
    if (!controller)
        return;
    auto* detail = new BVMacDetail(QRectF(QPointF(0, 0), size));
    controller->setDetail(detail);
    // The sheet shown before has ended (a window shows one sheet at a time); it goes now.
    if (detailSheet_ && !detailSheet_->isVisible())
        detailSheet_->deleteLater();
    detailSheet_ = new BVMacDetailSheet(detail->frame().size(), detail);
    detailSheet_->setObjectName(QStringLiteral("detailSheet"));
    controller->detailDidLoad();
    detail->setOverviewController(lockedController());
    detail->setNeedsApplyLayout();
    controller->detailWillAppear();

    detailSheet_->beginSheetModalForWindow(window());
    detail->setController(controller);
    // The standard size is the most a form gets: one with no growing row (notes) would show an
    // empty grey field above its buttons. A size the caller chose is kept.
    if (size == BVOverview::kDetailSheetSize && !detail->form()->hasFlexibleRows()) {
        const double fitting = std::ceil(detail->fittingHeight());
        if (fitting < size.height())
            detailSheet_->setContentSize(QSizeF(size.width(), fitting));
    }
    if (platform::View* first = detail->form()->firstResponder())
        detailSheet_->makeFirstResponder(first);
    if (platform::Button* button = detail->toolbar()->defaultToolbarButton())
        detailSheet_->setDefaultButton(button);
    controller->detailDidAppear();
    detail->enableValueChangedActions();
}

void BVMacOverview::showDetailInfoWithController(
    const std::shared_ptr<BVDetailController>& controller, QSizeF size)
{
    if (!controller)
        return;
    BVMacDetail* detail = macDetail(*controller);
    if (detail) {
        // Refilling the panel must not report the old values as edits.
        detail->disableValueChangedActions();
    } else {
        detail = new BVMacDetail(QRectF(QPointF(0, 0), size));
        controller->setDetail(detail);
    }
    BVMacDetailPanel* panel = BVMacPanelManager::infoPanel();
    fillPanel(*panel, detail);
    detail->setOverviewController(lockedController());
    if (!BVMacPanelManager::infoPanelIsVisible())
        BVMacPanelManager::showInfoPanel();
    detail->setController(controller);
    detail->enableValueChangedActions();
}

bool BVMacOverview::detailInfoIsVisible() const
{
    return BVMacPanelManager::infoPanelIsVisible();
}

void BVMacOverview::showQuickEntryWithController(
    const std::shared_ptr<BVDetailController>& controller)
{
    if (!controller)
        return;
    if (BVMacDetail* previous = macDetail(*controller))
        previous->disableValueChangedActions();
    auto* detail = new BVMacDetail(QRectF(0, 0, QuickEntryWidth, QuickEntryHeight));
    controller->setDetail(detail);
    BVMacDetailPanel* panel = BVMacPanelManager::quickEntryPanel();
    fillPanel(*panel, detail);
    detail->setOverviewController(lockedController());
    if (!BVMacPanelManager::quickEntryPanelIsVisible())
        BVMacPanelManager::showQuickEntryPanel();
    detail->setController(controller);
    if (panel->wantsButtonBar())
        if (platform::Button* button = detail->toolbar()->defaultToolbarButton())
            panel->setDefaultButton(button);
    if (platform::View* first = detail->form()->firstResponder())
        panel->makeFirstResponder(first);
    detail->enableValueChangedActions();
}

bool BVMacOverview::quickEntryIsVisible() const
{
    return BVMacPanelManager::quickEntryPanelIsVisible();
}

void BVMacOverview::showConfirmationSheet(int64_t sheetId, const QString& title,
                                          const QString& description, const QString& defaultButton,
                                          const QString& alternateButton)
{
    confirmationSheetIdentifier_ = sheetId;
    auto* alert = new platform::Alert(title, description, defaultButton, alternateButton);
    alert->setObjectName(QStringLiteral("confirmationSheet"));
    // The controller may be gone by the time the person answers.
    const std::weak_ptr<BVOverviewController> weak = controller_;
    alert->beginSheetModalForWindow(window(), [weak, sheetId](int code) {
        if (const auto controller = weak.lock())
            controller->confirmationSheet(sheetId, code);
    });
}

void BVMacOverview::showInfoSheetWithTitle(const QString& title, const QString& description,
                                           const QString& button)
{
    auto* alert = new platform::Alert(title, description, button);
    alert->setObjectName(QStringLiteral("infoSheet"));
    alert->beginSheetModalForWindow(window());
}

void BVMacOverview::printOverview(QObject*)
{
    platform::log(QStringLiteral("PRINT: Scaling %1, paper width %2")
                      .arg(QString::number(platform::PrintInfo::scalingFactor(), 'f', 6),
                           QString::number(platform::PrintInfo::paperWidth(), 'f', 6)));
    std::unique_ptr<platform::View> printed(printableViewForOverview());
    if (!printed)
        return;
    // The job's name, and the name the print dialog proposes for a PDF file.
    if (const auto controller = lockedController())
        platform::PrintInfo::setDocName(controller->overviewTitle());
    platform::PrintOperation::printView(std::move(printed), window());
}
