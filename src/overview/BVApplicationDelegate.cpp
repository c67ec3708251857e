// BVApplicationDelegate: the shared instance.
#include "overview/BVApplicationDelegate.h"

namespace {

BVApplicationDelegate* sharedDelegate = nullptr;

} // namespace

BVApplicationDelegate* BVApplicationDelegate::instance()
{
    return sharedDelegate;
}

// Replacing or clearing the delegate does not delete the earlier one; passing null makes
// instance() return null again.
void BVApplicationDelegate::setInstance(BVApplicationDelegate* delegate)
{
    sharedDelegate = delegate;
}
