// BVCloudCreateUserController: the wizard's step that opens a new cloud account: user name, the
// password twice and an e-mail address, all checked by the service (the passwords too); the new
// account's token goes into the server device.
#pragma once

#include "app/BVCloudSyncingStepController.h"

class BVCloudCreateUserController : public BVCloudSyncingStepController {
public:
    const QString& login() const { return login_; }
    const QString& password() const { return password_; }
    const QString& confirmPassword() const { return confirmPassword_; }
    const QString& email() const { return email_; }

    double heightForDetail() const override { return 240; }
    QString title() override;
    QVariant valueForField(int64_t field, int64_t section) override;
    void valueChangedForField(int64_t field, int64_t section, const QVariant& value) override;
    // An empty field, or the service's refusal, shows an error sheet on the form, which stays
    // open. The call to the service blocks the main thread until it answers.
    void didInvokeOkAction() override;
    void resetToDefaults() override;

protected:
    std::vector<Row> rows() const override
    {
        return {{"Username", BVEditorText},
                {"Password", BVEditorSecureText},
                {"ConfirmPassword", BVEditorSecureText},
                {"Email", BVEditorText}};
    }

private:
    QString* valueOf(int64_t field);

    QString login_;
    QString password_;
    QString confirmPassword_;
    QString email_;
};
