// BVMacNavigationHeaderView: the section header of the navigation pane (the projects or
// categories at the left of a tool's screen).
#pragma once

#include "toolkit/BVMacSectionHeaderView.h"

class BVMacNavigationHeaderView : public BVMacSectionHeaderView {
public:
    // The pane's header colours.
    explicit BVMacNavigationHeaderView(const QRectF& frame = QRectF());

    // The title gets (12, 5, width - 18, height - 8).
    void applyLayout() override;
};
