// BVMacDateAndTimeFieldBackground: the field frame behind the parts of a date-and-time field; it
// draws one focus ring around the whole composite while either part has the keyboard.
#pragma once

#include "platform/TextField.h"

class BVMacDateAndTimeFieldBackground : public platform::TextField {
    Q_OBJECT

public:
    // Not editable, bordered, drawing its background; no ring.
    explicit BVMacDateAndTimeFieldBackground(const QRectF& frame = QRectF());

    // Redraws only when the flag changes.
    bool showManualFocusRing() const { return showManualFocusRing_; }
    void setShowManualFocusRing(bool flag);

    // The field frame, then, with the ring on, an outline in the palette's highlight colour
    // just inside the bounds (a child cannot draw outside its parent here).
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

private:
    bool showManualFocusRing_ = false;
};
