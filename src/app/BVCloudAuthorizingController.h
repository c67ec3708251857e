// BVCloudAuthorizingController: the wizard's first step: an existing cloud account or a new one.
#pragma once

#include "app/BVCloudChoiceStepController.h"

class BVCloudAuthorizingController : public BVCloudChoiceStepController {
public:
    static constexpr int64_t kExistingAccount = 0;
    static constexpr int64_t kNewAccount = 1;

    BVCloudAuthorizingController();

    int64_t authorizingChoice() const { return choice(); }
    // Continue; the driver opens the login or the create-user step by the choice.
    void didInvokeOkAction() override { tellDelegate(1); }
};
