// The frame view is a private view class that paints the window background and border.
#include "platform/Window.h"

#include "platform/StandardColors.h"

#include <QPainter>
#include <QResizeEvent>

namespace platform {
namespace {

class FrameView : public View {
public:
    explicit FrameView(const Window* window)
        : window_(window)
    {
    }
    void drawRect(QPainter& painter, const QRectF&) override
    {
        const QRectF all = bounds();
        if (window_->backgroundColor().isValid())
            painter.fillRect(all, window_->backgroundColor());
        if (window_->borderColor().isValid()) {
            painter.setPen(QPen(window_->borderColor(), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(all.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }

private:
    const Window* window_;
};

} // namespace

Window::Window(const QSizeF& contentSize, Qt::WindowFlags flags)
    : QWidget(nullptr, flags | Qt::Window)
    , backgroundColor_(StandardColors::windowBackground())
{
    frameView_ = new FrameView(this);
    frameView_->changingParent_ = true;
    frameView_->setParent(this);
    frameView_->changingParent_ = false;
    frameView_->applyVisibility();
    setContentView(new View());
    setContentSize(contentSize);
}

Window::~Window() = default;

void Window::setContentView(View* view)
{
    if (!view || view == contentView_)
        return;
    View* old = contentView_;
    contentView_ = view;
    view->setFrame(frameView_->bounds());
    view->setAutoresizingMask(View::AutoresizeFlexibleWidth | View::AutoresizeFlexibleHeight);
    frameView_->addSubview(view);
    if (old) {
        old->removeFromSuperview();
        delete old;
    }
}

void Window::setContentSize(const QSizeF& size)
{
    resize(size.toSize());
    frameView_->setFrame(QRectF(QPointF(0, 0), size));
}

void Window::setBackgroundColor(const QColor& color)
{
    backgroundColor_ = color;
    frameView_->setNeedsDisplay();
}

void Window::setBorderColor(const QColor& color)
{
    borderColor_ = color;
    frameView_->setNeedsDisplay();
}

void Window::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (frameView_->frame().size().toSize() != event->size())
        frameView_->setFrame(QRectF(QPointF(0, 0), QSizeF(event->size())));
}

} // namespace platform
