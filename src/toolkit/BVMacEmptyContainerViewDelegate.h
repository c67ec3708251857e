// What the owner of an empty container hears: a double click on the container's own area.
#pragma once

class BVMacEmptyContainerView;

class BVMacEmptyContainerViewDelegate {
public:
    virtual ~BVMacEmptyContainerViewDelegate() = default;
    virtual void didDoubleClickOnEmptyContainerView(BVMacEmptyContainerView* view) = 0;
};
