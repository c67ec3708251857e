// BVMacContextToolbarDelegate: what a context toolbar tells its owner: the index of the item whose
// button the user pressed. A delegate of several toolbars tells them apart by toolbarIdentifier.
#pragma once

#include <cstdint>

class BVMacContextToolbar;

class BVMacContextToolbarDelegate {
public:
    virtual ~BVMacContextToolbarDelegate() = default;
    virtual void didSelectItemWithIndex(BVMacContextToolbar* toolbar, int64_t index) = 0;
};
