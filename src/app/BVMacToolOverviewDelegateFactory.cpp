#include "app/BVMacToolOverviewDelegateFactory.h"

#include "screens/BVMacOverviewDelegate.h"

#include <QHash>

namespace {

QHash<QString, std::shared_ptr<BVMacOverviewDelegate>>& delegates()
{
    static QHash<QString, std::shared_ptr<BVMacOverviewDelegate>> map;
    return map;
}

} // namespace

void BVMacToolOverviewDelegateFactory::registerMacOverviewDelegate(
    std::shared_ptr<BVMacOverviewDelegate> delegate, const QString& toolIdentifier)
{
    if (delegate)
        delegates().insert(toolIdentifier, std::move(delegate));
    else
        delegates().remove(toolIdentifier);
}

BVMacOverviewDelegate*
BVMacToolOverviewDelegateFactory::macOverviewDelegateForTool(const QString& toolIdentifier)
{
    return delegates().value(toolIdentifier).get();
}

void BVMacToolOverviewDelegateFactory::resetForTesting()
{
    delegates().clear();
}
