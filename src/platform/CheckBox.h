// A check box: a box with a tick and a title beside it; a click or the space bar flips its state
// and sends its action. Stands in for the Mac platform's switch button.
#pragma once

#include "platform/Button.h"

#include <QFont>

namespace platform {

class CheckBox : public Button {
    Q_OBJECT

public:
    explicit CheckBox(const QRectF& frame = QRectF());

    // 0 off, 1 on.
    int state() const { return state_; }
    void setState(int state);
    QFont font() const { return font_; }
    void setFont(const QFont& font);

    bool canBecomeKeyView() const override;
    // A click inside takes the keyboard, flips the state and sends the action.
    void mouseDown(const Event& event) override;
    void mouseUp(const Event& event) override;
    // Space flips the state and sends the action; other keys go up the view tree.
    void keyDown(const Event& event) override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

private:
    void toggle();

    int state_ = 0;
    QFont font_;
};

} // namespace platform
