// BVMacToolOverviewDelegateFactory: which appearance delegate makes each tool's screen. Filled
// once at start-up; the delegates live for the process.
#pragma once

#include <QString>

#include <memory>

class BVMacOverviewDelegate;

class BVMacToolOverviewDelegateFactory {
public:
    BVMacToolOverviewDelegateFactory() = delete;

    // Registering again under the same identifier replaces the entry; a null delegate removes it.
    static void registerMacOverviewDelegate(std::shared_ptr<BVMacOverviewDelegate> delegate,
                                            const QString& toolIdentifier);
    // Null when the tool has none.
    static BVMacOverviewDelegate* macOverviewDelegateForTool(const QString& toolIdentifier);

    // Forgets every delegate (tests only).
    static void resetForTesting();
};
