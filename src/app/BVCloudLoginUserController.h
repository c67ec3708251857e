// BVCloudLoginUserController: the wizard's login step: the user name and password of an existing
// cloud account, checked with the service; the account's token goes into the server device.
#pragma once

#include "app/BVCloudSyncingStepController.h"

class BVCloudLoginUserController : public BVCloudSyncingStepController {
public:
    const QString& login() const { return login_; }
    const QString& password() const { return password_; }

    QString title() override;
    QVariant valueForField(int64_t field, int64_t section) override;
    void valueChangedForField(int64_t field, int64_t section, const QVariant& value) override;
    // Empty fields and refused logins show an error sheet on the form, which stays open. The
    // call to the service blocks the main thread until it answers.
    void didInvokeOkAction() override;
    void resetToDefaults() override;

protected:
    std::vector<Row> rows() const override
    {
        return {{"Username", BVEditorText}, {"Password", BVEditorSecureText}};
    }

private:
    QString login_;
    QString password_;
};
