// BVApplicationStyle: the desktop's widget style with the one icon every start asks for drawn
// here. The menu bar and the toolbar each make an overflow button on construction, whose icon
// the style otherwise loads from image files, and reading the first image file loads every image
// format plugin: tens of milliseconds before the first picture, for a button that shows only
// when the window is too narrow for its menus or tools.
#pragma once

#include <QProxyStyle>

class BVApplicationStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Wraps the style the application would use by default.
    BVApplicationStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    // The overflow mark: a double chevron pointing right (horizontal) or down, drawn in
    // `color` at any size.
    static QIcon overflowIcon(Qt::Orientation orientation, const QColor& color);
};
