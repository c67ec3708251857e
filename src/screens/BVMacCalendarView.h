// BVMacCalendarView: the Calendar grid: the task table with one section per day laid out as
// weeks of seven columns, each week row as tall as its tallest day and at least 80 points;
// weekends, today and the grid lines painted behind the notes.
#pragma once

#include "screens/BVMacCalendarTitleBar.h"
#include "toolkit/BVMacTableView.h"

#include <QPointer>

#include <vector>

class BVMacCalendarView : public BVMacTableView {
    Q_OBJECT

public:
    explicit BVMacCalendarView(const QRectF& frame = QRectF());

    // Weak, null after init.
    BVMacCalendarTitleBar* calendarTitleBar() const { return calendarTitleBar_; }
    void setCalendarTitleBar(BVMacCalendarTitleBar* bar) { calendarTitleBar_ = bar; }
    // The height of each full week, from the last preferredSize.
    const std::vector<double>& weekSectionHeights() const { return weekSectionHeights_; }

    // A seventh of the width between the insets, whole points; 0 when narrower.
    double cellWidthForTotalWidth(double totalWidth) const override;
    QSizeF preferredSize() const override;
    QPointF adjustLocationOfSection(int64_t section, const QPointF& suggested,
                                    double cellWidth) override;
    QPointF adjustLocationAfterLastSection(const QPointF& location, double cellWidth) override;
    void applyLayout() override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;
    // The day under the point: its column (left of the grid the first) in the week whose row
    // holds the point; below the last week, the table's insertion section.
    int64_t sectionForInsertionAtPoint(const QPointF& point) const override;
    int64_t sectionForDragAtPoint(const QPointF& point) const override;
    QPointF defaultIndicatorOffsetForDragInSection(int64_t section) const override;
    void beginPagination() override {}
    double adjustRemainingPageHeight(double remainingHeight) override { return remainingHeight; }

    static constexpr double kMinimumWeekHeight = 80;
    // Grid lines of weekend days and of the other days.
    static QColor weekendGridColor() { return QColor(215, 221, 224); }
    static QColor weekdayGridColor() { return QColor(225, 230, 232); }

private:
    int64_t sectionAtPoint(const QPointF& point) const;
    double weekTop(int64_t week) const;

    QPointer<BVMacCalendarTitleBar> calendarTitleBar_;
    mutable std::vector<double> weekSectionHeights_;
};
