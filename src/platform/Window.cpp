// The frame view is a private view class that paints the window background and border.
#include "platform/Window.h"

#include "platform/Accessibility.h"
#include "platform/Button.h"
#include "platform/FieldEditor.h"
#include "platform/KeyBindings.h"
#include "platform/KeyMap.h"
#include "platform/StandardColors.h"
#include "platform/TextField.h"

#include <QAccessible>
#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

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
        if (window_->backgroundPattern().style() != Qt::NoBrush)
            painter.fillRect(all, window_->backgroundPattern());
        else if (window_->backgroundColor().isValid())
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

// The ring around the view that has the keyboard: a widget laid over that view, above its
// subviews, letting the mouse through. Two tones, so that it shows on light, dark and
// selected backgrounds alike.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("focusRing"));
        hide();
    }

    // Lays the ring over `view`; null (or a view that draws none) hides it under `home`.
    void follow(View* view, QWidget* home)
    {
        if (target_)
            target_->removeEventFilter(this);
        target_ = view && view->drawsFocusRing() ? view : nullptr;
        if (!target_) {
            hide();
            if (parentWidget() != home)
                setParent(home);
            return;
        }
        if (parentWidget() != target_)
            setParent(target_);
        setGeometry(target_->rect());
        raise();
        show();
        target_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == target_) {
            if (event->type() == QEvent::Resize)
                setGeometry(target_->rect());
            else if (event->type() == QEvent::ChildAdded)
                // A subview added later would otherwise lie over the ring.
                QMetaObject::invokeMethod(this, [this] { raise(); }, Qt::QueuedConnection);
        }
        return false;
    }

    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        // A list's ring may be thousands of rows tall. Between the corners its sides lie on
        // whole pixels: there they are filled, as the strokes would cover them. The corners are
        // stroked as those of a ring just tall enough to hold them, clipped to their rows: a
        // pixel's coverage depends only on the outline that crosses its row.
        const int height = this->height();
        const QRect sides = rect().adjusted(0, kCornerRows, 0, -kCornerRows);
        if (sides.height() <= 0 || width() < 2 * kCornerRows) {
            strokeRings(painter, QRectF(rect()));
            return;
        }
        if (sides.intersects(event->rect())) {
            const QColor ring = StandardColors::keyboardFocusIndicator();
            painter.fillRect(QRect(0, sides.top(), 2, sides.height()), ring);
            painter.fillRect(QRect(width() - 2, sides.top(), 2, sides.height()), ring);
            painter.fillRect(QRect(2, sides.top(), 1, sides.height()), Qt::white);
            painter.fillRect(QRect(width() - 3, sides.top(), 1, sides.height()), Qt::white);
        }
        const struct {
            QRect rows;
            QRectF ring;
        } ends[] = {
            {QRect(0, 0, width(), kCornerRows), QRectF(0, 0, width(), 2 * kCornerRows)},
            {QRect(0, height - kCornerRows, width(), kCornerRows),
             QRectF(0, height - 2 * kCornerRows, width(), 2 * kCornerRows)},
        };
        for (const auto& end : ends) {
            if (!end.rows.intersects(event->rect()))
                continue;
            painter.save();
            painter.setClipRect(end.rows, Qt::IntersectClip);
            strokeRings(painter, end.ring);
            painter.restore();
        }
    }

private:
    // The rows at the top and at the bottom that the rounded corners reach, with room to spare.
    static constexpr int kCornerRows = 8;

    // The two rings lying along the edges of `all`.
    static void strokeRings(QPainter& painter, const QRectF& all)
    {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(StandardColors::keyboardFocusIndicator(), 2));
        painter.drawRoundedRect(all.adjusted(1, 1, -1, -1), 3, 3);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRoundedRect(all.adjusted(2.5, 2.5, -2.5, -2.5), 2, 2);
    }

    QPointer<View> target_;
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
    updateBackgroundFill();
    setContentView(new View());
    setContentSize(contentSize);
    setFocusPolicy(Qt::StrongFocus);
}

Window::~Window() = default;

namespace {

// Sizes a shown window's backing store as its next paint would and maps the memory the picture
// is drawn into in one step.
void mapBackingStore(QWidget* window)
{
#ifdef MADV_POPULATE_WRITE
    QBackingStore* store = window->backingStore();
    if (!store)
        return;
    if (store->size() != window->size())
        store->resize(window->size());
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    const auto* image = static_cast<const QImage*>(device);
    const auto bits = reinterpret_cast<uintptr_t>(image->constBits());
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (bits + page - 1) & ~(page - 1);
    const uintptr_t end = (bits + uintptr_t(image->sizeInBytes())) & ~(page - 1);
    // The pages whole inside the image; what they hold is left as it is. Where the kernel does
    // not know the request, the paint faults them in as before.
    if (end > from)
        madvise(reinterpret_cast<void*>(from), end - from, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(window);
#endif
}

// Maps the backing store when the window is first exposed, right before Qt paints it: mapped
// any earlier, the cleared memory had left the processor's caches by then, and the paint was
// slower than with the faults.
class FirstExposure : public QObject {
public:
    explicit FirstExposure(QWidget* window)
        : QObject(window)
        , window_(window)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest) {
            watched->removeEventFilter(this);
            mapBackingStore(window_);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
};

} // namespace

void Window::prepareBackingStore()
{
    if (QWindow* handle = isVisible() ? windowHandle() : nullptr)
        handle->installEventFilter(new FirstExposure(this));
}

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

void Window::beginSheetModalForWindow(QWidget* parent)
{
    if (parent) {
        if (parentWidget() != parent->window())
            setParent(parent->window(), windowFlags());
        setWindowModality(Qt::WindowModal);
        const QRect host = parent->window()->geometry();
        move(host.x() + (host.width() - width()) / 2, host.y());
    } else {
        setWindowModality(Qt::ApplicationModal);
    }
    show();
    raise();
    activateWindow();
}

void Window::endSheet()
{
    hide();
    if (QWidget* parent = parentWidget(); parent && parent->isVisible())
        parent->activateWindow();
}

void Window::setContentSize(const QSizeF& size)
{
    resize(size.toSize());
    frameView_->setFrame(QRectF(QPointF(0, 0), size));
}

void Window::setBackgroundColor(const QColor& color)
{
    if (backgroundColor_ == color)
        return;
    backgroundColor_ = color;
    updateBackgroundFill();
    frameView_->setNeedsDisplay();
}

void Window::setBackgroundPattern(const QBrush& brush)
{
    if (backgroundPattern_ == brush)
        return;
    backgroundPattern_ = brush;
    updateBackgroundFill();
    frameView_->setNeedsDisplay();
}

void Window::updateBackgroundFill()
{
    // As the frame view draws it: the pattern, else the colour.
    frameView_->setOpaqueFill(backgroundPattern_.style() != Qt::NoBrush
                                  ? backgroundPattern_
                                  : QBrush(backgroundColor_.isValid() ? backgroundColor_
                                                                      : QColor(Qt::transparent)));
}

void Window::setBorderColor(const QColor& color)
{
    if (borderColor_ == color)
        return;
    borderColor_ = color;
    frameView_->setNeedsDisplay();
}

void Window::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (frameView_->frame().size().toSize() != event->size())
        frameView_->setFrame(QRectF(QPointF(0, 0), QSizeF(event->size())));
}

bool Window::makeFirstResponder(View* view)
{
    const bool made = changeFirstResponder(view);
    if (firstResponder_ != announced_)
        firstResponderChanged();
    return made;
}

bool Window::changeFirstResponder(View* view)
{
    if (view == firstResponder_)
        return true;
    if (firstResponder_ && !firstResponder_->resignFirstResponder())
        return false;
    firstResponder_ = nullptr;
    if (!view)
        return true;
    if (view->window() != this || !view->acceptsFirstResponder() || !view->becomeFirstResponder())
        return false;
    // A view may hand the focus on while it takes it (a table to its selected row).
    if (!firstResponder_)
        firstResponder_ = view;
    return true;
}

QWidget* Window::focusRing()
{
    if (!focusRing_)
        focusRing_ = new FocusRing(this);
    return focusRing_;
}

void Window::firstResponderChanged()
{
    announced_ = firstResponder_;
    static_cast<FocusRing*>(focusRing())->follow(firstResponder_, this);
    if (!Accessibility::isListening())
        return;
    // A field being edited has Qt's focus in its editor, which Qt announces itself.
    if (auto* field = qobject_cast<TextField*>(firstResponder_.data()); field && field->currentEditor())
        return;
    QAccessibleEvent focus(firstResponder_ ? static_cast<QObject*>(firstResponder_.data())
                                           : static_cast<QObject*>(this),
                           QAccessible::Focus);
    Accessibility::post(&focus);
}

namespace {

// The views of the tree in order (front to back within a superview, depth first).
void collect(View* view, QList<View*>& out)
{
    out.append(view);
    for (View* subview : view->subviews())
        collect(subview, out);
}

} // namespace

void Window::selectNextKeyView()
{
    stepKeyView(true);
}

void Window::selectPreviousKeyView()
{
    stepKeyView(false);
}

void Window::stepKeyView(bool forward)
{
    if (firstResponder_) {
        View* step = forward ? firstResponder_->nextValidKeyView()
                             : firstResponder_->previousValidKeyView();
        if (step) {
            makeFirstResponder(step);
            return;
        }
    }
    // No chain to follow: the first (last) view of the tree that can take focus.
    QList<View*> views;
    collect(frameView_, views);
    if (!forward)
        std::reverse(views.begin(), views.end());
    for (View* view : views)
        if (view->canBecomeKeyView() && view != firstResponder_) {
            makeFirstResponder(view);
            return;
        }
}

namespace {

std::function<bool(const Event&)>& applicationKeyEquivalentHandler()
{
    static std::function<bool(const Event&)> handler;
    return handler;
}

} // namespace

void Window::setApplicationKeyEquivalentHandler(std::function<bool(const Event&)> handler)
{
    applicationKeyEquivalentHandler() = std::move(handler);
}

bool Window::performApplicationKeyEquivalent(const Event& event)
{
    const auto& application = applicationKeyEquivalentHandler();
    return application && !QApplication::activeModalWidget() && application(event);
}

bool Window::performKeyEquivalent(const Event& event)
{
    if (frameView_->performKeyEquivalent(event))
        return true;
    if (keyEquivalentHandler_)
        return keyEquivalentHandler_(event);
    return performApplicationKeyEquivalent(event);
}

FieldEditor* Window::fieldEditor(bool create)
{
    if (!fieldEditor_ && create)
        fieldEditor_ = new FieldEditor(this);
    return fieldEditor_;
}

void Window::sendKeyEvent(const Event& event)
{
    if ((event.modifierFlags() & CommandKeyMask) && performKeyEquivalent(event))
        return;
    View* target = firstResponder_ ? firstResponder_.data() : frameView_;
    target->keyDown(event);
}

void Window::keyDownUnhandled(const Event& event)
{
    const QString command = KeyBindings::commandForEvent(event);
    if (command == QLatin1String("insertTab:"))
        selectNextKeyView();
    else if (command == QLatin1String("insertBacktab:"))
        selectPreviousKeyView();
    else if (command == QLatin1String("insertNewline:")) {
        Button* button = defaultButton();
        if (button && button->isEnabled() && !button->isHiddenOrHasHiddenAncestor())
            button->performClick();
    }
}

Button* Window::defaultButton() const
{
    return defaultButton_;
}

void Window::setDefaultButton(Button* button)
{
    defaultButton_ = button;
}

Event Window::keyEvent(const QKeyEvent& event)
{
    Event e(Event::Type::KeyDown, QPointF(), KeyMap::modifierFlags(event.modifiers()));
    const uint16_t code = KeyMap::keyCode(event.key(), event.modifiers() & Qt::KeypadModifier);
    e.setKeyCode(code);
    const QString function = KeyBindings::charactersForKeyCode(code);
    QString text = event.text();
    if (!function.isNull())
        text = function;
    e.setCharacters(text);
    // Without modifiers other than Shift: the key's own letter (Ctrl+A gives "a") or digit (X
    // turns Ctrl+3 into an escape and Ctrl+4 into a control character).
    QString plain = text;
    if (function.isNull() && event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) {
        const QChar letter(char16_t(u'a' + (event.key() - Qt::Key_A)));
        plain = event.modifiers() & Qt::ShiftModifier ? letter.toUpper() : letter;
    } else if (function.isNull() && event.key() >= Qt::Key_0 && event.key() <= Qt::Key_9
               && (event.modifiers() & Qt::ControlModifier)) {
        plain = QChar(char16_t(u'0' + (event.key() - Qt::Key_0)));
    }
    e.setCharactersIgnoringModifiers(plain);
    return e;
}

bool Window::event(QEvent* event)
{
    // Taken before QWidget's own handling, which would move Qt's focus on Tab.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        key->accept();
        sendKeyEvent(keyEvent(*key));
        return true;
    }
    return QWidget::event(event);
}

} // namespace platform
