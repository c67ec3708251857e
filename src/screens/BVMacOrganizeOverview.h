// BVMacOrganizeOverview: the Organize tool's screen: the tabular overview with the board in place
// of the task table and the tall title bar with the column captions.
#pragma once

#include "screens/BVMacTabularOverview.h"

class BVMacOrganizeOverview : public BVMacTabularOverview {
    Q_OBJECT
    friend class BVMacOverview;

public:
    // A BVMacOrganizeTitleBar, 92 high.
    BVMacTitleBar* createOverviewTitleBar() override;
    // A BVMacOrganizeView: multiple selection, no section headers, captions in the title bar.
    BVMacTableView* createOverviewTableViewWithFrame(const QRectF& frame,
                                                     BVMacTitleBar* titleBar) override;
    // The note's frame in the board, scrolled into view first; nothing for a row the board
    // does not show or while it is not in a window.
    std::optional<BVOverviewAnchor> overviewAnchorForRowAtIndexPath(
        const BVIndexPath& path) override;

protected:
    explicit BVMacOrganizeOverview(const QRectF& frame) : BVMacTabularOverview(frame) {}
    // Then lays the board out under its bar at once.
    void buildWithFrame(const QRectF& frame) override;
};
