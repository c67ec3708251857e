// BVMacDetail: the view of one form, through which a form model (BVDetailController) drives its
// screen: a title bar, the form's rows and a Cancel / OK bar stacked top to bottom. It builds
// the form from the model's answers, reports every edit back while its gate is open, turns OK
// and Cancel into the model's actions and shows the model's error sheets. Its host window (a
// sheet or a floating panel) is its delegate.
#pragma once

#include "detail/BVMacDetailForm.h"
#include "platform/Window.h"
#include "overview/BVDetail.h"
#include "overview/BVDetailController.h"
#include "screens/BVMacContextToolbarDelegate.h"
#include "screens/BVMacContextToolbarItem.h"
#include "screens/BVMacDetailDelegate.h"
#include "screens/BVMacDetailToolbar.h"
#include "screens/BVMacTitleBar.h"
#include "toolkit/BVMacContainerView.h"

#include <memory>

class BVOverviewController;

class BVMacDetail : public BVMacContainerView,
                    public BVDetail,
                    public BVMacContextToolbarDelegate,
                    public BVMacDetailFormDelegate {
    Q_OBJECT

public:
    static constexpr int64_t OkItemIndex = -1;
    static constexpr int64_t CancelItemIndex = -2;

    // The three children and the two items (not yet in the bar); the gate closed; no model,
    // no host.
    explicit BVMacDetail(const QRectF& frame = QRectF());
    // Tells a model that still shows this form that it shows none.
    ~BVMacDetail() override;

    // Binds the model (held weakly) and builds the form from its answers; null empties the form
    // and the bar.
    void setController(const std::shared_ptr<BVDetailController>& controller);
    std::shared_ptr<BVDetailController> controller() const { return controller_.lock(); }
    // The host; weak, the host clears it before it goes.
    BVMacDetailDelegate* delegate() const { return delegate_; }
    void setDelegate(BVMacDetailDelegate* delegate) { delegate_ = delegate; }
    BVOverviewController* overviewController() const override { return overviewController_.get(); }
    void setOverviewController(std::shared_ptr<BVOverviewController> controller)
    {
        overviewController_ = std::move(controller);
    }
    BVMacTitleBar* titleBar() const { return titleBar_; }
    BVMacDetailForm* form() const { return form_; }
    BVMacDetailToolbar* toolbar() const { return toolbar_; }
    // The height that shows the title, every row and the bar with no spare room.
    double fittingHeight() const;
    const std::shared_ptr<BVMacContextToolbarItem>& okToolbarItem() const { return okItem_; }
    const std::shared_ptr<BVMacContextToolbarItem>& cancelToolbarItem() const
    {
        return cancelItem_;
    }

    // The gate: while closed, edits are dropped (not queued).
    void enableValueChangedActions() { valueChangedActionsEnabled_ = true; }
    void disableValueChangedActions() { valueChangedActionsEnabled_ = false; }
    bool valueChangedActionsEnabled() const { return valueChangedActionsEnabled_; }

    // BVDetail.
    void close() override;
    void reloadData() override;
    void reloadDataForField(int64_t field, int64_t section) override;
    void setDefaultFirstResponder() override;
    // A window-modal alert on the detail's window, opened without waiting for it.
    void showErrorSheetWithTitle(const QString& title, const QString& description,
                                 const QString& defaultButton) override;
    // The row of that field; null for a place without one.
    BVMacDetailField* fieldAtIndex(int64_t field, int64_t section) override;
    QRectF valueViewFrameOfField(int64_t field, int64_t section) override;
    // The host window (sheet or panel); null outside one.
    platform::Window* window() const override { return platform::View::window(); }
    bool takesInput() const override;

    // The bar: OK and Cancel go to the model; other indexes are ignored.
    void didSelectItemWithIndex(BVMacContextToolbar* toolbar, int64_t index) override;

    // The form: one edit, converted by the control's kind and passed to the model.
    void valueChangedForControl(QObject* control, int64_t field, int64_t section,
                                bool triggerDefaultButton) override;
    std::shared_ptr<QObject>
    createCustomControlForFieldAtIndex(BVMacDetailForm* form, int64_t field, int64_t section,
                                       const QRectF& frame, const QVariant& value, bool editable,
                                       const std::shared_ptr<EXChoiceList>& choices) override;
    void setValue(BVMacDetailForm* form, const QVariant& value, bool editable, QObject* control,
                  int64_t field, int64_t section) override;

private:
    BVMacTitleBar* titleBar_;
    BVMacDetailForm* form_;
    BVMacDetailToolbar* toolbar_;
    std::shared_ptr<BVMacContextToolbarItem> okItem_;
    std::shared_ptr<BVMacContextToolbarItem> cancelItem_;
    std::weak_ptr<BVDetailController> controller_;
    std::shared_ptr<BVOverviewController> overviewController_;
    BVMacDetailDelegate* delegate_ = nullptr;
    bool valueChangedActionsEnabled_ = false;
};
