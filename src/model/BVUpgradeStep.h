// BVUpgradeStep: one step of a table's schema upgrade (the stored version it runs at or below, its
// log lines, its statements and any further work), and the runner the entity descriptors share.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class EXBroker;

struct BVUpgradeStep {
    // The step runs when the stored version is at or below this bound.
    int64_t runsAtOrBelow = 0;
    QString opening;
    // Run through EXPersistenceManager::runUpgradeStatements, so that a step is safe on a table
    // that is already at or beyond it (a renewed table, a repeated upgrade).
    QStringList statements;
    // Further work after the statements (null for none); false ends the upgrade.
    std::function<bool(EXBroker&)> work;
    // Logged after the step succeeded; a null string logs nothing.
    QString closing;
};

// Runs the steps due for `version` in order; false at the first failed statement or work,
// without a log line of its own. True when all ran or none was due.
bool BVRunUpgradeSteps(EXBroker& broker, int64_t version, const std::vector<BVUpgradeStep>& steps);
