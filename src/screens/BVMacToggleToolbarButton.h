// BVMacToggleToolbarButton: a button of a toggle toolbar: on or off, its title coloured by its
// state, drawn with the toggle skins; a button that is on ignores clicks.
#pragma once

#include "screens/BVMacContextToolbarButton.h"

#include <QColor>

class BVMacToggleToolbarButton : public BVMacContextToolbarButton {
    Q_OBJECT

public:
    // Type 1; titles (57, 56, 56) when off, white when on.
    explicit BVMacToggleToolbarButton(const QRectF& frame = QRectF());
    BVMacToggleToolbarButton(const QRectF& frame, uint32_t type);

    QColor titleNormalColor() const { return titleNormalColor_; }
    // Both colour setters recolour the title at once, so colours given to existing buttons show.
    void setTitleNormalColor(const QColor& color);
    QColor titleHighlightedColor() const { return titleHighlightedColor_; }
    void setTitleHighlightedColor(const QColor& color);
    // The title in the highlighted colour while on, else in the normal colour. Called whenever
    // the state or a colour changes; drawing never calls it (a repaint would ask for the next).
    void updateTitleColor();

    // The toggle skin of the type in its on form while on.
    platform::Image activeImage() const override;
    void mouseDown(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;

protected:
    void stateDidChange() override { updateTitleColor(); }

private:
    QColor titleNormalColor_;
    QColor titleHighlightedColor_;
};
