/*
 * Hosts a detail in a tool window and acts as its delegate, so the detail's requests to close, to
 * move the focus and to show a title end here. Typed but unreported text is pushed to the model at
 * two moments, when the panel loses activation and when the detail closes it. setContentView and
 * setDetail are independent: the first installs a view, the second only links the detail, so
 * showing a detail takes both. The close button and title label exist only in HUD style.
 */
#include "screens/BVMacDetailPanel.h"

#include "platform/Font.h"
#include "platform/Image.h"
#include "platform/StandardColors.h"
#include "screens/BVMacDetail.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>

namespace {

// The HUD panel's close button: its image alone, no bezel.
class HudCloseButton : public platform::Button {
public:
    using platform::Button::Button;
    // A click must not pull the keyboard away from the field being edited.
    bool acceptsFirstResponder() const override { return false; }
    void drawRect(QPainter& painter, const QRectF&) override
    {
        const platform::Image& picture = image();
        if (!picture.isNull())
            picture.drawScaled(painter, bounds());
    }
};

} // namespace

BVMacDetailPanel::BVMacDetailPanel(const QSizeF& contentSize, bool hudStyle)
    : platform::Window(contentSize,
                       hudStyle ? Qt::Tool | Qt::FramelessWindowHint : Qt::Tool)
    , hudStyle_(hudStyle)
{
    setWindowTitle(QString());
    if (!hudStyle) {
        setBackgroundColor(platform::StandardColors::white(236.0 / 255.0));
    } else {
        setBackgroundPattern(platform::Image::named(QStringLiteral("hud-panel-background"))
                                 .patternBrush());
        closeButton_ = new HudCloseButton(QRectF(4, 3, 13, 13));
        closeButton_->setImage(platform::Image::named(QStringLiteral("hud-panel-close")));
        closeButton_->setTarget(this);
        closeButton_->setAction([](QObject* target, QObject*) {
            if (auto* panel = qobject_cast<BVMacDetailPanel*>(target))
                panel->hide();
        });
        // The label spans x 15 to 406, so its centred text sits around x 210.5.
        titleLabel_ = new platform::TextField(QRectF(15, 3, 391, 13));
        titleLabel_->setDrawsBackground(false);
        titleLabel_->setBordered(false);
        titleLabel_->setFont(platform::Font::systemFont(11));
        titleLabel_->setTextColor(platform::StandardColors::black());
        titleLabel_->setEditable(false);
        titleLabel_->setSelectable(false);
        titleLabel_->setAlignment(platform::TextField::Alignment::Center);
        titleLabel_->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
        contentView()->addSubview(closeButton_);
        contentView()->addSubview(titleLabel_);
    }
    // With this panel as the context object, Qt drops the connection when the panel is destroyed.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &BVMacDetailPanel::applicationStateChanged);
}

BVMacDetailPanel::~BVMacDetailPanel()
{
    if (detail_ && detail_->delegate() == this)
        detail_->setDelegate(nullptr);
}

void BVMacDetailPanel::setContentView(platform::View* view)
{
    if (!view || view == contentView())
        return;
    // The old content view is deleted together with its subviews, so the two overlays are taken
    // out before the switch and added to the new view after it.
    if (hudStyle_) {
        closeButton_->removeFromSuperview();
        titleLabel_->removeFromSuperview();
    }
    platform::Window::setContentView(view);
    if (hudStyle_) {
        view->addSubview(closeButton_);
        view->addSubview(titleLabel_);
    }
}

void BVMacDetailPanel::setTitle(const QString& title)
{
    title_ = title.isNull() ? QLatin1String("") : title;
    setWindowTitle(title_);
    if (titleLabel_)
        titleLabel_->setStringValue(title_);
}

void BVMacDetailPanel::setDetail(BVMacDetail* detail)
{
    // A detail already handed to another host keeps that host.
    if (detail_ && detail_ != detail && detail_->delegate() == this)
        detail_->setDelegate(nullptr);
    detail_ = detail;
    if (detail)
        detail->setDelegate(this);
}

void BVMacDetailPanel::closeDetail(BVMacDetail*)
{
    // What was typed and not yet reported reaches the model before the panel goes, whether or
    // not the panel had the keyboard.
    windowDidResignKey();
    hide();
}

bool BVMacDetailPanel::makeFirstResponder(platform::View* view)
{
    // The qualified name matters: unqualified, the call would find this override and recurse
    // without end.
    return platform::Window::makeFirstResponder(view);
}

bool BVMacDetailPanel::setTitle(BVMacDetail*, const QString& title)
{
    setTitle(title);
    return true;
}

void BVMacDetailPanel::windowDidResignKey()
{
    if (detail_)
        detail_->form()->triggerUnsentValueChangedActions();
}

platform::Button* BVMacDetailPanel::defaultButton() const
{
    if (platform::Button* button = platform::Window::defaultButton())
        return button;
    return wantsButtonBar_ && detail_ ? detail_->toolbar()->defaultToolbarButton() : nullptr;
}

void BVMacDetailPanel::mouseDownUnhandled(const platform::Event&)
{
    dragStart_ = QCursor::pos();
    dragOrigin_ = pos();
}

void BVMacDetailPanel::mouseDraggedUnhandled(const platform::Event&)
{
    // Both points are screen positions, which do not shift as the panel moves under the cursor.
    // Pressed at (500, 300) with the panel at (100, 80), a cursor at (520, 290) puts the panel at
    // (120, 70).
    if (hudStyle_)
        move(dragOrigin_ + (QCursor::pos() - dragStart_));
}

bool BVMacDetailPanel::event(QEvent* event)
{
    // Reports the edits first; the base class still handles the event afterwards.
    if (event->type() == QEvent::WindowDeactivate)
        windowDidResignKey();
    return platform::Window::event(event);
}

void BVMacDetailPanel::applicationStateChanged(Qt::ApplicationState state)
{
    // Every state but active counts, and nothing here shows the panel again when the application
    // returns.
    if (hidesOnDeactivate_ && state != Qt::ApplicationActive && isVisible())
        hide();
}
