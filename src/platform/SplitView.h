// A split view: its subviews are panes side by side (vertical dividers) or stacked (horizontal
// dividers), separated by dividers the user drags. Stands in for the Mac platform's split view.
#pragma once

#include "platform/View.h"

#include <QColor>

namespace platform {

class SplitView : public View {
    Q_OBJECT

public:
    explicit SplitView(const QRectF& frame = QRectF());

    // True: panes side by side, divided by vertical lines (the default); false: stacked.
    bool isVertical() const { return vertical_; }
    void setVertical(bool flag);

    // The divider's thickness in points (default 1) and colour (a light grey).
    virtual double dividerThickness() const;
    virtual QColor dividerColor() const;
    virtual void drawDividerInRect(QPainter& painter, const QRectF& rect);

    // Lays the visible panes out across the bounds: each keeps its share of the space without
    // dividers, in proportion to its current extent; the last takes the rounding remainder.
    // Runs on every size change; call it after adding or removing panes.
    virtual void adjustSubviews();
    // Moves divider index (between visible panes index and index + 1) to position (x or y in
    // the bounds), resizing only those two panes.
    void setPosition(double position, int dividerIndex);
    // The rectangle of that divider, empty when there is no such divider.
    QRectF dividerRect(int dividerIndex) const;

    void setFrameSize(const QSizeF& size) override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;

private:
    QList<View*> visiblePanes() const;
    int dividerAt(const QPointF& point) const;

    bool vertical_ = true;
    int draggedDivider_ = -1;
};

} // namespace platform
