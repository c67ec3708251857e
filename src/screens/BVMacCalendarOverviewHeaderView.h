// BVMacCalendarOverviewHeaderView: the header of one day of the Calendar: the day of the month,
// large and right-aligned; today's day gets a coloured background and white text.
#pragma once

#include "toolkit/BVMacSectionHeaderView.h"

class BVMacCalendarOverviewHeaderView : public BVMacSectionHeaderView {
public:
    explicit BVMacCalendarOverviewHeaderView(const QRectF& frame = QRectF());
    // The background colour when one is set, one point short of the right edge (the grid
    // line); nothing otherwise.
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;
};
