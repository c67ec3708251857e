// BVMacSourceListControllerDelegate: who switches tools when a sidebar row is chosen.
#pragma once

#include <QString>

class BVMacSourceListControllerDelegate {
public:
    virtual ~BVMacSourceListControllerDelegate() = default;
    virtual void switchToTool(const QString& identifier) = 0;
};
