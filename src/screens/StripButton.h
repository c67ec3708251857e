// The push button of the screens' strips: a title, an icon, an optional skin stretched over its
// bounds (normal and pressed), a tag, an on/off state for toggle buttons and an action sent when
// a click is released inside it. The toolbars' buttons derive from it.
#pragma once

#include "platform/TextField.h"
#include "platform/View.h"

#include <QImage>

#include <cstdint>
#include <functional>

class StripButton : public platform::View {
    Q_OBJECT

public:
    // How a click changes the state: a push button keeps it, a toggle button flips it.
    enum class Behaviour { Push, Toggle };
    // Sent with the button when an accepted click is released inside it.
    using Action = std::function<void(StripButton*)>;

    // No title, no image, no skin, enabled, state 0, tag 0, push behaviour.
    explicit StripButton(const QRectF& frame = QRectF());

    QString title() const { return title_; }
    // A null title is stored as the empty one; shown in the title view.
    virtual void setTitle(const QString& title);
    platform::TextField* titleLabel() const { return titleView_; }
    // The icon drawn centred; null: none.
    QImage buttonImage() const { return image_; }
    void setButtonImage(const QImage& image);
    // The skin stretched over the bounds (its 6-point caps kept), and the one shown while
    // pressed; null skins draw nothing.
    void setCustomImage(const QImage& image);
    void setCustomSelectedImage(const QImage& image);
    QImage customImage() const { return customImage_; }
    QImage customSelectedImage() const { return customSelectedImage_; }
    QString toolTipText() const { return toolTip(); }

    int64_t tag() const { return tag_; }
    void setTag(int64_t tag) { tag_ = tag; }
    // 0 off, 1 on.
    int state() const { return state_; }
    void setState(int state);
    Behaviour behaviour() const { return behaviour_; }
    void setBehaviour(Behaviour behaviour) { behaviour_ = behaviour; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // True while the mouse is held down inside the button.
    bool isHighlighted() const { return highlighted_; }
    void setAction(Action action) { action_ = std::move(action); }

    // Runs a whole click as the user's (state flip for a toggle button, then the action);
    // nothing while disabled.
    void performClick();

    void setFrameSize(const QSizeF& size) override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;
    void mouseDown(const platform::Event& event) override;
    void mouseDragged(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;

protected:
    // Lays the title view out over the button; the base centres one line vertically.
    virtual void layoutTitleView();
    // The skin and icon drawing of the base (no skin: a plain rounded push button).
    void drawDefaultButton(QPainter& painter);

private:
    bool containsWindowPoint(const QPointF& location) const;

    platform::TextField* titleView_;
    QString title_;
    QImage image_;
    QImage customImage_;
    QImage customSelectedImage_;
    int64_t tag_ = 0;
    int state_ = 0;
    Behaviour behaviour_ = Behaviour::Push;
    bool enabled_ = true;
    bool highlighted_ = false;
    Action action_;
};
