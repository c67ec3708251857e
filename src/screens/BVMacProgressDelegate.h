// BVMacProgressDelegate: what a progress view asks of the window hosting it: whether it shows the
// view, and to close it.
#pragma once

class BVMacProgress;

class BVMacProgressDelegate {
public:
    virtual ~BVMacProgressDelegate() = default;
    virtual void closeProgress(BVMacProgress* progress) = 0;
    virtual bool isShowingProgress(const BVMacProgress* progress) const = 0;
};
