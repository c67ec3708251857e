// BVCloudAuthorizingController: the question and its two answers.
#include "app/BVCloudAuthorizingController.h"

BVCloudAuthorizingController::BVCloudAuthorizingController()
    : BVCloudChoiceStepController("Authorizing", "AuthorizingDescription",
                                  {"AuthorizingThoughtloomUser", "AuthorizingNewUser"})
{
}
