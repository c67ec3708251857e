// BVMacTitleBarDelegate: what a title bar tells its owner: a scope, a click on the status icon
// and a filter choice.
#pragma once

#include "values/BVIndexPath.h"

#include <cstdint>
#include <optional>

class BVMacTitleBar;

class BVMacTitleBarDelegate {
public:
    virtual ~BVMacTitleBarDelegate() = default;
    virtual void didSelectScope(BVMacTitleBar* titleBar, int64_t index) = 0;
    virtual void titleBarDidSelectStatusIcon(BVMacTitleBar* titleBar) = 0;
    // The chosen filter entry; none when the filter button has no choice.
    virtual void didSelectFilterItemAtIndexPath(BVMacTitleBar* titleBar,
                                                const std::optional<BVIndexPath>& path) = 0;
};
