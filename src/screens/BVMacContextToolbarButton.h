// BVMacContextToolbarButton: a button of a context toolbar, drawn by its type: 0 the plain push
// button, 1 the first (left cap skin), 2 a middle one (no skin), 3 the last (right cap skin),
// 4 a subclass's own skins; its icon centred, its title in a title view centred vertically.
#pragma once

#include "platform/Image.h"
#include "platform/TextField.h"
#include "toolkit/BVMacButton.h"

#include <cstdint>

class BVMacContextToolbarButton : public BVMacButton {
    Q_OBJECT

public:
    enum Type : uint32_t { Plain = 0, First = 1, Middle = 2, Last = 3, Custom = 4 };
    // How an accepted click changes the state: a push button keeps it, a toggle button flips it
    // before the action is sent.
    enum class ButtonType { MomentaryPush, Toggle };

    // Type 1.
    explicit BVMacContextToolbarButton(const QRectF& frame = QRectF());
    BVMacContextToolbarButton(const QRectF& frame, uint32_t type);

    // The platform title and the title view's text (null as empty).
    void setTitle(const QString& title) override;
    platform::TextField* titleView() const { return titleView_; }
    uint32_t type() const { return type_; }
    // The title view shows for every type but 0.
    void setType(uint32_t type);
    bool hudStyle() const { return hudStyle_; }
    // White title text on dark panels, black otherwise.
    void setHudStyle(bool flag);
    const platform::Image& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(const platform::Image& image);

    // The item index the button reports.
    int64_t tag() const { return tag_; }
    void setTag(int64_t tag) { tag_ = tag; }
    // 0 off, 1 on.
    int state() const { return state_; }
    void setState(int state);
    ButtonType buttonType() const { return buttonType_; }
    void setButtonType(ButtonType type) { buttonType_ = type; }

    // Only the plain push button is flipped: the title view's frame counts from the bottom.
    bool isFlipped() const override { return type_ == Plain; }
    // The icon drawn: for types but 0 the highlighted image while the button is on and one is
    // set, else the platform button image.
    platform::Image image() const;
    // The skin drawn from the top-left corner (null: none).
    virtual platform::Image activeImage() const;
    // The skins of type 4; none here.
    virtual platform::Image customImage() const { return platform::Image(); }
    virtual platform::Image customSelectedImage() const { return platform::Image(); }

    // The height of the text of `field` laid out at `width`, whole points rounded up; 0 without
    // text or field.
    static double preferredHeightForWidth(double width, const platform::TextField* field);

    // Lays the title view out as (0, y, w, t): t its text's height at the button's width,
    // centred.
    void setFrameSize(const QSizeF& size) override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;
    void mouseUp(const platform::Event& event) override;

protected:
    // Called after the state changed (never from drawing).
    virtual void stateDidChange() {}

private:
    void layoutTitleView();

    platform::TextField* titleView_;
    uint32_t type_ = First;
    bool hudStyle_ = false;
    platform::Image highlightedImage_;
    int64_t tag_ = 0;
    int state_ = 0;
    ButtonType buttonType_ = ButtonType::MomentaryPush;
};
