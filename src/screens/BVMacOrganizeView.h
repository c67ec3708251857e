// BVMacOrganizeView: the Organize board: the task table with its sections side by side as five
// columns of equal width, each starting at the top; striped columns and a rule under every
// 60-point note row. Hit testing picks the column under the point.
#pragma once

#include "screens/BVMacOrganizeTitleBar.h"
#include "toolkit/BVMacTableView.h"

#include <QPointer>

class BVMacOrganizeView : public BVMacTableView {
    Q_OBJECT

public:
    explicit BVMacOrganizeView(const QRectF& frame = QRectF());

    // The bar that shows the column captions; weak, null after init.
    BVMacOrganizeTitleBar* organizeTitleBar() const { return organizeTitleBar_; }
    void setOrganizeTitleBar(BVMacOrganizeTitleBar* bar) { organizeTitleBar_ = bar; }
    // The tallest column of the current layout pass.
    double maximumSectionHeightAfterLayout() const { return maximumSectionHeight_; }

    // A fifth of the width between the insets, whole points (halves away from zero); 0 for a
    // board narrower than its insets.
    double cellWidthForTotalWidth(double totalWidth) const override;
    // The width the scroll view shows, and the height of the tallest column.
    QSizeF preferredSize() const override;
    // Every row is a note.
    double estimatedRowHeight() const override { return kNoteHeight; }
    QPointF adjustLocationOfSection(int64_t section, const QPointF& suggested,
                                    double cellWidth) override;
    QPointF adjustLocationAfterLastSection(const QPointF& location, double cellWidth) override;
    // The table's layout, then the captions (with exactly five columns) and the title bar's.
    void applyLayout() override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;
    // The column under the point; left of the first the first, right of the last the last. A
    // board without width answers the first.
    int64_t sectionForInsertionAtPoint(const QPointF& point) const override;
    int64_t sectionForDragAtPoint(const QPointF& point) const override;
    QPointF defaultIndicatorOffsetForDragInSection(int64_t section) const override;
    // A printed board is not broken between notes.
    void beginPagination() override {}
    double adjustRemainingPageHeight(double remainingHeight) override { return remainingHeight; }

    // Columns and rules, for the views built on the board; a note is 60 high, whatever its
    // width.
    static constexpr int64_t kColumns = 5;
    static constexpr double kNoteHeight = 60;
    static constexpr double kRuleSpacing = kNoteHeight + 1;

private:
    int64_t columnAtX(double x) const;

    QPointer<BVMacOrganizeTitleBar> organizeTitleBar_;
    mutable double maximumSectionHeight_ = 0;
};
