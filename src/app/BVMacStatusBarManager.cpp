#include "app/BVMacStatusBarManager.h"

#include "app/BVBrivantaApplicationDelegate.h"

void BVMacStatusBarManager::updateStatusBar()
{
    // The bar is fetched, and changed by no step of the system: it shows its border only.
    if (BVBrivantaApplicationDelegate* delegate = BVBrivantaApplicationDelegate::shared())
        (void)delegate->statusBar();
}
