// BVCloudSyncingStepController: the base of the cloud-sync wizard's steps, each a small form shown
// as a detail sheet: one unnamed section, a delegate that hears Cancel and Continue, and the
// height the sheet wants.
#pragma once

#include "overview/BVDetailController.h"

#include <memory>
#include <vector>

class BVCloudSyncingStepDelegate;

// Main thread only.
class BVCloudSyncingStepController : public BVDetailController,
                                     public std::enable_shared_from_this<BVCloudSyncingStepController> {
public:
    // Not owned; null for none. The driver clears it before it goes.
    BVCloudSyncingStepDelegate* delegate() const { return delegate_; }
    void setDelegate(BVCloudSyncingStepDelegate* delegate) { delegate_ = delegate; }

    // The sheet's height in points; 0 leaves it to the driver.
    virtual double heightForDetail() const { return 0; }
    // Clears the step's values, as when it is shown afresh.
    virtual void resetToDefaults() {}

    int64_t countSections() override { return 1; }
    int64_t countFields(int64_t section) override;
    QString nameForField(int64_t field, int64_t section) override;
    int32_t editorTypeForField(int64_t field, int64_t section) override;

    // Cancel tells the delegate the cancel button.
    void didInvokeCancelAction() override;

protected:
    // One row of the step's form: the label's key (empty: no label) and the editor type.
    struct Row {
        const char* labelKey;
        int32_t editorType;
    };
    // The rows of the one section, in order.
    virtual std::vector<Row> rows() const = 0;
    // Whether (field, section) is one of rows().
    bool isRow(int64_t field, int64_t section) const;
    // Tells the delegate, when there is one.
    void tellDelegate(int64_t index);
    // A text of a field as the form gives it: null when the value is none.
    static QString textOf(const QVariant& value);
    // The account's token arrived: the server device keeps it with the name "Brivanta Cloud"
    // and waits for the choice of the first sync's direction (mode 3); then Continue.
    void acceptTrustedToken(const QString& token);

private:
    BVCloudSyncingStepDelegate* delegate_ = nullptr;
};
