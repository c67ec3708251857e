// A top-level window holding a tree of views: a frame view fills the window and holds the
// content view, as on the Mac platform, where the content view's superview is the window frame.
#pragma once

#include "platform/View.h"

#include <QColor>
#include <QWidget>

namespace platform {

class Window : public QWidget {
    Q_OBJECT

public:
    explicit Window(const QSizeF& contentSize = QSizeF(), Qt::WindowFlags flags = {});
    ~Window() override;

    // The root of the window's view tree; it paints the window's background.
    View* frameView() const { return frameView_; }
    // Fills the frame view and follows its size. Never null.
    View* contentView() const { return contentView_; }
    // The window takes ownership of view; the previous content view is deleted.
    void setContentView(View* view);
    // Resizes the window, and at once its views (also before the window is shown).
    void setContentSize(const QSizeF& size);

    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    // A one-point line around the window, none when invalid (the default).
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    View* frameView_ = nullptr;
    View* contentView_ = nullptr;
    QColor backgroundColor_;
    QColor borderColor_;
};

} // namespace platform
