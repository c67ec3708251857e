// BVMacSegmentedControl: a row of joined momentary buttons, one per segment, each with its own
// width, image or label, tooltip and enabled state. The toolbar shows a group of global actions
// in one; the group action asks it which segment was clicked while the click is handled.
#pragma once

#include "overview/BVAction.h"
#include "platform/Image.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class BVMacSegmentedControl : public QWidget, public BVSegmentedControl {
    Q_OBJECT

public:
    // The gaps the widths of the segments leave: between two segments and around all of them.
    static constexpr double kSegmentGap = 4;
    static constexpr double kOuterMargin = 6;

    explicit BVMacSegmentedControl(QWidget* parent = nullptr);

    int64_t segmentCount() const { return int64_t(segments_.size()); }
    void setSegmentCount(int64_t count);
    void setImage(const platform::Image& image, int64_t segment);
    platform::Image imageForSegment(int64_t segment) const;
    void setLabel(const QString& label, int64_t segment);
    QString labelForSegment(int64_t segment) const;
    void setToolTip(const QString& text, int64_t segment);
    void setWidth(double width, int64_t segment);
    double widthForSegment(int64_t segment) const;
    void setEnabled(bool enabled, int64_t segment);
    bool isEnabledForSegment(int64_t segment) const;
    // Segment i's rectangle in the control's coordinates.
    QRectF rectForSegment(int64_t segment) const;

    // Draws the labels in the segments in place of the images (a toolbar showing text only).
    void setShowsLabels(bool flag);
    bool showsLabels() const { return showsLabels_; }
    // The side of the images drawn in the segments (they are scaled to it).
    void setImageSide(double side);

    // The style and tracking codes of the platform's control; kept for the toolbar that asks.
    int64_t segmentStyle() const { return segmentStyle_; }
    void setSegmentStyle(int64_t style) { segmentStyle_ = style; }
    int64_t trackingMode() const { return trackingMode_; }
    void setTrackingMode(int64_t mode) { trackingMode_ = mode; }

    // The segment being clicked while `action` runs; -1 otherwise (momentary tracking).
    int64_t selectedSegment() const override { return selected_; }
    // Called with this control as sender when an enabled segment is clicked.
    void setAction(std::function<void(QObject* sender)> action) { action_ = std::move(action); }
    // Clicks segment i as a person would (nothing for a disabled one); true when it acted.
    bool performClickOnSegment(int64_t segment);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Segment {
        platform::Image image;
        QString label;
        QString toolTip;
        double width = 0;
        bool enabled = true;
    };
    int64_t segmentAt(const QPointF& point) const;
    bool valid(int64_t segment) const { return segment >= 0 && segment < segmentCount(); }

    std::vector<Segment> segments_;
    bool showsLabels_ = false;
    double imageSide_ = 24;
    int64_t segmentStyle_ = 0;
    int64_t trackingMode_ = 0;
    int64_t selected_ = -1;
    int64_t pressed_ = -1;
    std::function<void(QObject*)> action_;
};
