// BVMacContextToolbarButton: a button of a context toolbar, drawn by its type: 0 the plain push
// button, 1 the first (left cap skin), 2 a middle one (no skin), 3 the last (right cap skin),
// 4 a subclass's own skins; its icon centred, its title in a title view centred vertically.
#pragma once

#include "screens/StripButton.h"

#include <cstdint>

class BVMacContextToolbarButton : public StripButton {
    Q_OBJECT

public:
    enum Type : uint32_t { Plain = 0, First = 1, Middle = 2, Last = 3, Custom = 4 };

    // Type 1.
    explicit BVMacContextToolbarButton(const QRectF& frame = QRectF());
    BVMacContextToolbarButton(const QRectF& frame, uint32_t type);

    platform::TextField* titleView() const { return titleLabel(); }
    uint32_t type() const { return type_; }
    // The title view shows for every type but 0.
    void setType(uint32_t type);
    bool hudStyle() const { return hudStyle_; }
    // White title text on dark panels, black otherwise.
    void setHudStyle(bool flag);
    QImage highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(const QImage& image);

    bool isFlipped() const { return type_ == Plain; }
    // The icon drawn: for types but 0 the highlighted image while the button is on and one is
    // set, else the button image.
    QImage image() const;
    // The skin drawn at the top-left corner at its own size (null: none).
    virtual QImage activeImage() const;
    // The skins of type 4; none here.
    virtual QImage customTypeImage() const { return QImage(); }
    virtual QImage customTypeSelectedImage() const { return QImage(); }

    // The height of the text of `field` laid out at `width`, whole points rounded up; 0 without
    // text.
    static double preferredHeightForWidth(double width, const platform::TextField* field);

    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

protected:
    // (0, y, w, t): t the title's height at the button's width, centred.
    void layoutTitleView() override;

private:
    uint32_t type_ = First;
    bool hudStyle_ = false;
    QImage highlightedImage_;
};
