// A push button: a title and an image in a rounded frame; a click inside sends its action to its
// target. Stands in for the Mac platform's push button.
#pragma once

#include "platform/Image.h"
#include "platform/TargetAction.h"
#include "platform/View.h"

namespace platform {

class Button : public View {
    Q_OBJECT

public:
    explicit Button(const QRectF& frame = QRectF());

    const QString& title() const { return title_; }
    virtual void setTitle(const QString& title);
    const Image& image() const { return image_; }
    virtual void setImage(const Image& image);
    // The image shown in place of image() while the button is pressed; null: none.
    const Image& alternateImage() const { return alternateImage_; }
    virtual void setAlternateImage(const Image& image);
    // The alternate image while pressed when there is one, else the image.
    const Image& displayedImage() const;
    QObject* target() const { return target_; }
    void setTarget(QObject* target) { target_ = target; }
    const Action& action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Pressed: between a mouse-down and the following mouse-up.
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool flag);

    // Sends the action to the target from the button; false when either is missing.
    bool performClick();

    bool acceptsFirstResponder() const override { return true; }
    void mouseDown(const Event& event) override;
    void mouseUp(const Event& event) override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

protected:
    // The platform look: a light rounded frame, darker while pressed, with the image and the
    // title centred unless `withContent` is false.
    void drawBezel(QPainter& painter, bool withContent = true) const;

private:
    QString title_;
    Image image_;
    Image alternateImage_;
    QPointer<QObject> target_;
    Action action_;
    bool enabled_ = true;
    bool highlighted_ = false;
};

} // namespace platform
