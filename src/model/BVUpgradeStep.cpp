/*
 * Runs the due steps of a table upgrade in list order, stopping at the first failure.
 */
#include "model/BVUpgradeStep.h"

#include "core/Log.h"
#include "storage/EXPersistenceManager.h"

bool BVRunUpgradeSteps(EXBroker& broker, int64_t version, const std::vector<BVUpgradeStep>& steps)
{
    for (const BVUpgradeStep& step : steps) {
        // The version stays fixed throughout: stored version 2 skips a step bounded at 1 but runs
        // those bounded at 2 and 5.
        if (version > step.runsAtOrBelow)
            continue;
        if (!step.opening.isNull())
            platform::log(step.opening);
        if (!EXPersistenceManager::runUpgradeStatements(broker, step.statements))
            return false;
        if (step.work && !step.work(broker))
            return false;
        if (!step.closing.isNull())
            platform::log(step.closing);
    }
    return true;
}
