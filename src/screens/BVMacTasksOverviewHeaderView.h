// BVMacTasksOverviewHeaderView: the section header of a task list: its title over the rows'
// content, optional captions over the due-date and priority columns, and a bottom rule that
// starts right of the rows' status column.
#pragma once

#include "toolkit/BVMacSectionHeaderView.h"

class BVMacTasksOverviewHeaderView : public BVMacSectionHeaderView {
public:
    explicit BVMacTasksOverviewHeaderView(const QRectF& frame = QRectF());

    // Owned by the header.
    platform::TextField* dueLabelView() const { return dueLabelView_; }
    platform::TextField* priorityLabelView() const { return priorityLabelView_; }
    // The bottom rule's colour; invalid: none.
    QColor accessoryLineColor() const { return accessoryLineColor_; }
    void setAccessoryLineColor(const QColor& color) { accessoryLineColor_ = color; }
    // A negative offset draws no rule.
    double accessoryLineOffset() const { return accessoryLineOffset_; }
    void setAccessoryLineOffset(double offset) { accessoryLineOffset_ = offset; }
    // The captions show only when set; both off at start. Take effect at the next layout.
    bool showDueHeader() const { return showDueHeader_; }
    void setShowDueHeader(bool flag) { showDueHeader_ = flag; }
    bool showPriorityHeader() const { return showPriorityHeader_; }
    void setShowPriorityHeader(bool flag) { showPriorityHeader_ = flag; }

    void applyLayout() override;
    // Only the bottom rule, from x 65 to the right edge: no background and no border.
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

private:
    platform::TextField* dueLabelView_;
    platform::TextField* priorityLabelView_;
    QColor accessoryLineColor_;
    double accessoryLineOffset_ = 51.0;
    bool showDueHeader_ = false;
    bool showPriorityHeader_ = false;
};
