// BVMacCustomButton: the skinned push button: a nine-slice skin (normal and pressed) with the
// title in its own label and the image in its own image view, so both can be placed and
// coloured freely.
#pragma once

#include "platform/Button.h"
#include "platform/ImageView.h"
#include "platform/TextField.h"

class BVMacCustomButton : public platform::Button {
    Q_OBJECT

public:
    explicit BVMacCustomButton(const QRectF& frame = QRectF());

    // Refuses while allowsKeyboardAccess is off.
    bool becomeFirstResponder() override;

    // Also the title label's text (null as empty).
    void setTitle(const QString& title) override;
    // Also the image view's image (the alternate one while pressed, when set).
    void setImage(const platform::Image& image) override;
    void setAlternateImage(const platform::Image& image) override;
    void setHighlighted(bool flag) override;
    // The pressed skin while pressed and one exists, else the normal skin (null: none).
    platform::Image activeImage() const;

    // The text's bounding size in the label's font for `width` (unbounded height), in whole
    // points; zero without text.
    static QSizeF preferredSizeForWidth(double width, const platform::TextField& label);
    // (the larger of the title's unbounded width and the image's width, 26).
    QSizeF preferredSize() const;

    void setFrameSize(const QSizeF& size) override;
    // The label centred vertically at its text's height, the image view over the whole bounds.
    void applyLayout();
    // Draws `image` as a skin with fixed corners of 10 points across the bounds.
    void drawScale9Image(QPainter& painter, const platform::Image& image) const;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

    const platform::Image& customImage() const { return customImage_; }
    void setCustomImage(const platform::Image& image) { customImage_ = image; }
    const platform::Image& customSelectedImage() const { return customSelectedImage_; }
    void setCustomSelectedImage(const platform::Image& image) { customSelectedImage_ = image; }
    platform::TextField* titleLabel() const { return titleLabel_; }
    platform::ImageView* imageView() const { return imageView_; }
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool flag) { drawsBackground_ = flag; }
    bool allowsKeyboardAccess() const { return allowsKeyboardAccess_; }
    void setAllowsKeyboardAccess(bool flag) { allowsKeyboardAccess_ = flag; }

private:
    platform::Image customImage_;
    platform::Image customSelectedImage_;
    platform::TextField* titleLabel_;
    platform::ImageView* imageView_;
    bool drawsBackground_ = true;
    bool allowsKeyboardAccess_ = true;
};
