// The rounded count badge at the right edge of navigation and source-list rows, with colours
// for a selected and an unselected row and a width that follows the number of characters.
#pragma once

#include "platform/TextField.h"
#include "platform/View.h"

#include <QColor>

class BVMacBadgeLabel : public platform::View {
public:
    explicit BVMacBadgeLabel(const QRectF& frame = QRectF());

    // A null string is stored as the empty string.
    QString stringValue() const { return labelView_->stringValue(); }
    void setStringValue(const QString& value);
    // The label's font becomes the system font of that size.
    void setFontSize(double size);
    // 0 without text; 28 for one or two characters; 10 per character + 8 beyond.
    double preferredBadgeWidth() const;

    // Recolours the title by the state; the owner asks for the redraw.
    bool isSelected() const { return selected_; }
    void setSelected(bool flag);
    QColor badgeTitleColor() const { return badgeTitleColor_; }
    // Applied to the title at once, whatever the state.
    void setBadgeTitleColor(const QColor& color);
    QColor badgeBackgroundColor() const { return badgeBackgroundColor_; }
    void setBadgeBackgroundColor(const QColor& color) { badgeBackgroundColor_ = color; }
    QColor badgeSelectedBackgroundColor() const { return badgeSelectedBackgroundColor_; }
    void setBadgeSelectedBackgroundColor(const QColor& color)
    {
        badgeSelectedBackgroundColor_ = color;
    }
    QColor badgeSelectedTitleColor() const { return badgeSelectedTitleColor_; }
    void setBadgeSelectedTitleColor(const QColor& color) { badgeSelectedTitleColor_ = color; }

    platform::TextField* labelView() const { return labelView_; }

    // The title fits inside (3, 1) from the edges; a badge 4 points wide or less hides it.
    void setFrame(const QRectF& frame) override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

private:
    platform::TextField* labelView_ = nullptr;
    QColor badgeBackgroundColor_;
    QColor badgeTitleColor_;
    QColor badgeSelectedBackgroundColor_;
    QColor badgeSelectedTitleColor_;
    bool selected_ = false;
};
