// BVProgressController: the neutral progress controller.
#include "overview/BVProgressController.h"

#include "overview/BVProgress.h"

void BVProgressController::didInvokeCancelAction()
{
    if (progress_)
        progress_->close();
}
