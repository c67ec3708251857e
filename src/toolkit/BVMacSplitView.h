// The split view between an overview's navigation pane and its task list: a divider of its own
// thickness and colour, and, with the panes side by side, a sidebar pane that keeps its width
// while the last other pane takes every change of the total width.
#pragma once

#include "platform/SplitView.h"

#include <QPointer>

class BVMacSplitView : public platform::SplitView {
public:
    // Thickness 1, the platform's divider colour, no sidebar.
    explicit BVMacSplitView(const QRectF& frame = QRectF());

    // The thickness the divider is drawn and hit-tested with, and the gap of the own layout.
    // The setter only stores.
    double dividerThickness() const override { return dividerThickness_; }
    void setDividerThickness(double thickness) { dividerThickness_ = thickness; }
    // The own colour when set, else the platform's; an invalid colour returns to the default.
    QColor dividerColor() const override;
    void setDividerColor(const QColor& color) { dividerColor_ = color; }
    // One of the panes (weak).
    platform::View* sidebarView() const { return sidebarView_; }
    void setSidebarView(platform::View* view) { sidebarView_ = view; }

    // Side by side with more than one pane: every visible pane keeps its width except the last
    // visible one that is not the sidebar, which takes the difference. Otherwise the platform's
    // layout.
    void adjustSubviews() override;

private:
    double dividerThickness_ = 1.0;
    QColor dividerColor_;
    QPointer<platform::View> sidebarView_;
};
