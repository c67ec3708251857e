// BVMacOrganizeOverview: the board, its title bar and the anchor of a note.
#include "screens/BVMacOrganizeOverview.h"

#include "screens/BVMacOrganizeTitleBar.h"
#include "screens/BVMacOrganizeView.h"
#include "toolkit/BVMacTableViewAccessible.h"
#include "toolkit/BVMacTableViewCell.h"
#include "overview/BVOrganizeOverviewController.h"

#include <QPointer>

void BVMacOrganizeOverview::buildWithFrame(const QRectF& frame)
{
    BVMacTabularOverview::buildWithFrame(frame);
    // The board's notes are loaded before the screen is put in the window: placed under its bar
    // now, while it has no notes, it builds those of the part that shows rather than of the
    // whole frame.
    overviewContainer()->setNeedsApplyLayout();
}

BVMacTitleBar* BVMacOrganizeOverview::createOverviewTitleBar()
{
    auto* bar = new BVMacOrganizeTitleBar(QRectF());
    bar->setHeight(92);
    return bar;
}

BVMacTableView* BVMacOrganizeOverview::createOverviewTableViewWithFrame(const QRectF& frame,
                                                                        BVMacTitleBar* titleBar)
{
    auto* board = new BVMacOrganizeView(frame);
    board->setAllowsMultipleSelections(true);
    board->setSectionHeaderHeight(0);
    board->setOrganizeTitleBar(dynamic_cast<BVMacOrganizeTitleBar*>(titleBar));
    // A screen reader reads each column as a list of its notes.
    BVMacTableViewAccessible::readSectionsAsGroups(
        board, BVMacTableViewAccessible::Sections::Lists, BVMacOrganizeView::kColumns,
        [overview = QPointer<BVMacOrganizeOverview>(this)](int64_t section) {
            const auto controller = overview ? std::dynamic_pointer_cast<BVOrganizeOverviewController>(
                                                   overview->lockedController())
                                             : nullptr;
            return controller ? controller->accessibleTextForColumn(section) : QString();
        });
    return board;
}

std::optional<BVOverviewAnchor> BVMacOrganizeOverview::overviewAnchorForRowAtIndexPath(
    const BVIndexPath& path)
{
    BVMacTableView* board = overviewTableView();
    if (!board || path.section() < 0 || path.section() >= board->numberOfSections()
        || path.row() < 0 || path.row() >= board->numberOfRowsInSection(path.section())
        || !board->window())
        return std::nullopt;
    board->scrollRowToVisible(path);
    BVMacTableViewCell* cell = board->cellForRowAtIndexPath(path);
    if (!cell || !cell->superview() || cell->isHidden() || cell->frame().isEmpty())
        return std::nullopt;
    return BVOverviewAnchor{cell->frame(), cell->superview()};
}
