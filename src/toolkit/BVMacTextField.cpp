// The field is its own platform delegate and passes every call on to its owner after its own
// handling, as the entry controls expect.
#include "toolkit/BVMacTextField.h"

#include "core/Log.h"
#include "platform/DesktopServices.h"
#include "platform/FieldEditor.h"
#include "platform/StandardColors.h"
#include "platform/Window.h"

#include <QApplication>
#include <QDateTime>
#include <QPainter>
#include <QTextOption>

// Runs the edit cycle of a text field, from focus and clicks to the report at the end. The field
// is registered as its own platform delegate, so platform calls enter here and go on to
// externalDelegate_. Taking focus starts a zero-length timer that reports keyboard focus, unless a
// click stops it first and reports its modifiers instead. In the activation mode, userActivated_
// and the handBack_ timer decide whether a click edits or returns the keyboard, and
// updateEditorLook turns that state into caret and selection. Outside an edit, drawing and link
// clicks share the layout made by layOutLinks.
BVMacTextField::BVMacTextField(const QRectF& frame)
    : platform::TextField(frame)
{
    // The base setter is called by name, because setDelegate of this class stores the outside
    // owner instead.
    TextField::setDelegate(this);
    keyboardFocusNotice_.setSingleShot(true);
    keyboardFocusNotice_.setInterval(0);
    connect(&keyboardFocusNotice_, &QTimer::timeout, this,
            &BVMacTextField::assumingFirstResponderTabNavigation);
    handBack_.setSingleShot(true);
    connect(&handBack_, &QTimer::timeout, this, &BVMacTextField::autoHandBackFirstResponder);
}

void BVMacTextField::setDelegate(BVMacTextFieldDelegate* owner)
{
    externalDelegate_ = owner;
}

bool BVMacTextField::becomeFirstResponder()
{
    if (!TextField::becomeFirstResponder())
        return false;
    // The notice fires once the event loop runs again, which leaves a click in the current event
    // time to stop it. Without an owner it is not started, so the keyboard activation hook does
    // not run from here either.
    if (externalDelegate_)
        keyboardFocusNotice_.start();
    userActivated_ = true;
    firstMouseDownAfterUserActivation_ = true;
    userActivatedTime_ = QDateTime::currentMSecsSinceEpoch();
    updateEditorLook();
    return true;
}

void BVMacTextField::assumingFirstResponderTabNavigation()
{
    tellOwnerOfFocus(0);
    if (userActivated_)
        userDidActivateViaTabNavigation(true);
}

void BVMacTextField::tellOwnerOfFocus(uint64_t modifierFlags)
{
    if (externalDelegate_)
        externalDelegate_->textFieldDidBecomeFirstResponder(this, modifierFlags);
}

void BVMacTextField::mouseDown(const platform::Event& event)
{
    const QString link =
        linkAtPoint(convertPointFromView(event.locationInWindow(), nullptr));
    if (!link.isEmpty()) {
        platform::openUrl(QUrl(link));
        return;
    }
    // Focus first, as the window gives it before the click reaches the field.
    platform::Window* w = window();
    if (isEditable() && w && !currentEditor())
        w->makeFirstResponder(this);
    // Taking focus above may have started the keyboard notice, so it is stopped only now;
    // otherwise the owner would hear of the same focus twice.
    keyboardFocusNotice_.stop();
    tellOwnerOfFocus(event.modifierFlags());
    handleActivationClick(event);
    TextField::mouseDown(event);
}

void BVMacTextField::editorMouseDown(const platform::Event& event)
{
    keyboardFocusNotice_.stop();
    tellOwnerOfFocus(event.modifierFlags());
    handleActivationClick(event);
}

void BVMacTextField::editorDraggingEntered()
{
    platform::log(QStringLiteral("[BVMacTextFieldEditor draggingEntered:]"));
}

void BVMacTextField::editorDraggingUpdated()
{
    platform::log(QStringLiteral("[BVMacTextFieldEditor draggingUpdated:]"));
}

void BVMacTextField::setNeedsUserActivation(bool flag)
{
    needsUserActivation_ = flag;
    updateEditorLook();
}

void BVMacTextField::setUserActivated(bool flag)
{
    userActivated_ = flag;
    updateEditorLook();
}

void BVMacTextField::handleActivationClick(const platform::Event& event)
{
    bool doNotActivate = false;
    if (needsUserActivation_) {
        const qint64 sinceFocus = QDateTime::currentMSecsSinceEpoch() - userActivatedTime_;
        // becomeFirstResponder marks the field activated, and this takes it back for the click
        // that brought the focus. A first single click 30 ms after focus clears the flag and
        // starts the hand-back; one 250 ms after leaves the field activated.
        if (event.clickCount() == 1 && firstMouseDownAfterUserActivation_ && sinceFocus < 100) {
            // The click that gave the focus: not yet an edit.
            doNotActivate = true;
            userActivated_ = false;
        } else if (event.clickCount() == 2) {
            // A second click cancels the hand-back the first one started. The hook runs only when
            // the field is not yet activated.
            handBack_.stop();
            if (!userActivated_) {
                userActivated_ = true;
                userDidActivateViaTabNavigation(false);
            }
        }
    }
    firstMouseDownAfterUserActivation_ = false;
    updateEditorLook();
    if (doNotActivate)
        handBack_.start(QApplication::doubleClickInterval());
}

void BVMacTextField::updateEditorLook()
{
    platform::FieldEditor* editor = currentEditor();
    if (!editor)
        return;
    const bool hidden = needsUserActivation_ && !userActivated_;
    editor->setCursorWidth(hidden ? 0 : 1);
    if (hidden) {
        // The selection becomes invisible: clear background, the field's text colour.
        if (!defaultSelectedTextPalette_)
            defaultSelectedTextPalette_ = editor->palette();
        QPalette invisible = *defaultSelectedTextPalette_;
        invisible.setColor(QPalette::Highlight, Qt::transparent);
        invisible.setColor(QPalette::HighlightedText, textColor());
        editor->setPalette(invisible);
    } else if (defaultSelectedTextPalette_) {
        editor->setPalette(*defaultSelectedTextPalette_);
    }
}

void BVMacTextField::autoHandBackFirstResponder()
{
    auto* owner = dynamic_cast<platform::View*>(externalDelegate_);
    platform::Window* w = window();
    if (!owner || !w)
        return;
    // The edit ends inside makeFirstResponder, so the flag must be up during that call for
    // textDidEndEditing to send nothing. When the owner is not a view, the return above leaves the
    // keyboard with the field.
    ignoreTextDidEndEditing_ = true;
    w->makeFirstResponder(owner);
    ignoreTextDidEndEditing_ = false;
}

bool BVMacTextField::discardEditing()
{
    if (!TextField::discardEditing())
        return false;
    previousStringValue_ = stringValue();
    return true;
}

void BVMacTextField::textDidEndEditing()
{
    if (!ignoreTextDidEndEditing_ && sendActionOnEndEditing_) {
        const QString now = stringValue();
        if (previousStringValue_.isNull() || now != previousStringValue_) {
            // Stored before the action goes out, so that a handler calling setPreviousStringValue
            // has the last word. A null text is kept as a non-null one, because null means that
            // nothing was reported yet.
            previousStringValue_ = now.isNull() ? QLatin1String("") : now;
            sendAction();
            if (needsUserActivation_ && userActivated_)
                userDidDeactivate();
        }
    }
    // A pending hand-back must not move the focus once the edit is over.
    handBack_.stop();
    TextField::textDidEndEditing();
    if (needsUserActivation_ && userActivated_) {
        userActivated_ = false;
        userDidDeactivate();
    }
}

void BVMacTextField::controlTextDidBeginEditing(platform::TextField*)
{
    if (externalDelegate_)
        externalDelegate_->controlTextDidBeginEditing(this);
}

void BVMacTextField::controlTextDidChange(platform::TextField*)
{
    if (externalDelegate_)
        externalDelegate_->controlTextDidChange(this);
}

void BVMacTextField::controlTextDidEndEditing(platform::TextField*)
{
    if (externalDelegate_)
        externalDelegate_->controlTextDidEndEditing(this);
}

bool BVMacTextField::doCommandBySelector(platform::TextField*, const QString& command)
{
    // The line break is handled here and the owner is not asked about the command.
    if (allowEnterForNewLine_ && command == QLatin1String("insertNewline:")) {
        insertNewlineIgnoringFieldEditor();
        return true;
    }
    return externalDelegate_ && externalDelegate_->doCommandBySelector(this, command);
}

void BVMacTextField::setAutoDetectLinks1(bool flag)
{
    if (autoDetectLinks1_ == flag)
        return;
    autoDetectLinks1_ = flag;
    setNeedsDisplay();
}

bool BVMacTextField::layOutLinks(QTextLayout& layout) const
{
    if (!autoDetectLinks1_ || currentEditor())
        return false;
    const QList<BVMacLinkDetector::Run> runs =
        BVMacLinkDetector::runsByDetectingLinks(stringValue());
    QList<QTextLayout::FormatRange> links;
    int position = 0;
    for (const BVMacLinkDetector::Run& run : runs) {
        if (run.isLink()) {
            QTextLayout::FormatRange range;
            range.start = position;
            range.length = int(run.text.size());
            range.format.setForeground(QColor(Qt::blue));
            range.format.setFontUnderline(true);
            range.format.setAnchorHref(run.url);
            links.append(range);
        }
        // Plain runs count too, as format ranges are offsets into the whole text: a plain run of 4
        // characters followed by a link of 11 gives start 4, length 11.
        position += int(run.text.size());
    }
    if (links.isEmpty())
        return false;
    const QRectF area = textRect();
    QTextOption option(textAlignment());
    option.setWrapMode(wraps() ? QTextOption::WrapAtWordBoundaryOrAnywhere
                               : QTextOption::NoWrap);
    layout.setText(stringValue());
    layout.setFont(font());
    layout.setTextOption(option);
    layout.setFormats(links);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return true;
}

QString BVMacTextField::linkAtPoint(const QPointF& point) const
{
    QTextLayout layout;
    if (!layOutLinks(layout))
        return QString();
    const QPointF inText = point - textRect().topLeft();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (inText.y() < line.y() || inText.y() >= line.y() + line.height()
            || inText.x() < line.x() || inText.x() >= line.x() + line.naturalTextWidth())
            continue;
        // CursorOnCharacter gives the character under the point rather than the nearest gap
        // between two. A link at start 4 with length 11 answers for positions 4 to 14.
        const int position = line.xToCursor(inText.x(), QTextLine::CursorOnCharacter);
        for (const QTextLayout::FormatRange& range : layout.formats())
            if (position >= range.start && position < range.start + range.length)
                return range.format.anchorHref();
    }
    return QString();
}

void BVMacTextField::drawRect(QPainter& painter, const QRectF& dirtyRect)
{
    QTextLayout layout;
    if (!layOutLinks(layout)) {
        TextField::drawRect(painter, dirtyRect);
        return;
    }
    // The platform drawing without its text, then the text with its links.
    const QRectF all = bounds();
    if (drawsBackground() && backgroundColor().isValid())
        painter.fillRect(all, backgroundColor());
    if (isBordered()) {
        painter.save();
        painter.setPen(QPen(platform::StandardColors::controlBorder(), 1));
        painter.setBrush(Qt::NoBrush);
        // Half a point inside the bounds, a pen 1 wide stays within them: at a width of 100 the
        // right edge is centred on 99.5 and covers 99 to 100.
        painter.drawRect(all.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.restore();
    }
    painter.save();
    painter.setClipRect(textRect(), Qt::IntersectClip);
    painter.setPen(textColor());
    layout.draw(&painter, textRect().topLeft());
    painter.restore();
}
