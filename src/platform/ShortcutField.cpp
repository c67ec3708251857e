/*
 * Turns Qt key presses into a stored key code and modifier bits, and turns that pair back into
 * text or a QKeySequence. KeyMap does the forward mapping in keyPressEvent; qtKeyForCode and
 * qtModifiers do the reverse for describe and keySequence. While recording_ is set, painting, key
 * presses and shortcut overrides behave differently. stopRecording clears it and leaves the stored
 * pair alone; keyPressEvent clears it after storing a new one. Both ways out emit recordingEnded.
 */
#include "platform/ShortcutField.h"

#include "platform/KeyMap.h"

#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace platform {
namespace {

// The Qt key that names a key code: the unshifted key of the main keyboard.
int qtKeyForCode(uint16_t keyCode)
{
    // Built once, on the first call, by running candidate keys through KeyMap::keyCode and keeping
    // the first key found for each code. The order of the loops therefore decides which key wins a
    // shared code: Return, for example, is tried before Enter.
    static const QHash<uint16_t, int> table = [] {
        QHash<uint16_t, int> reverse;
        QList<int> keys;
        for (int k = Qt::Key_Space; k <= Qt::Key_AsciiTilde; ++k)
            if (!(k >= Qt::Key_A && k <= Qt::Key_Z))
                keys << k;
        for (int k = Qt::Key_A; k <= Qt::Key_Z; ++k)
            keys << k;
        for (int k = Qt::Key_Escape; k <= Qt::Key_PageDown; ++k)
            keys << k;
        for (int k = Qt::Key_F1; k <= Qt::Key_F15; ++k)
            keys << k;
        // Keys that need Shift are kept out, so a code is named by its unshifted key and Shift
        // appears only as a modifier.
        static const QList<int> shifted = {
            Qt::Key_Exclam,     Qt::Key_At,         Qt::Key_NumberSign, Qt::Key_Dollar,
            Qt::Key_AsciiCircum, Qt::Key_Percent,   Qt::Key_Plus,       Qt::Key_ParenLeft,
            Qt::Key_Ampersand,  Qt::Key_Underscore, Qt::Key_Asterisk,   Qt::Key_ParenRight,
            Qt::Key_BraceRight, Qt::Key_BraceLeft,  Qt::Key_QuoteDbl,   Qt::Key_Colon,
            Qt::Key_Bar,        Qt::Key_Less,       Qt::Key_Question,   Qt::Key_Greater,
            Qt::Key_Backtab,    Qt::Key_AsciiTilde,
        };
        for (int k : std::as_const(keys)) {
            const uint16_t code = KeyMap::keyCode(k);
            if (code != KeyMap::UnknownKeyCode && !shifted.contains(k) && !reverse.contains(code))
                reverse.insert(code, k);
        }
        return reverse;
    }();
    return table.value(keyCode, 0);
}

Qt::KeyboardModifiers qtModifiers(uint64_t flags)
{
    Qt::KeyboardModifiers modifiers;
    if (flags & CommandKeyMask)
        modifiers |= Qt::ControlModifier;
    if (flags & OptionKeyMask)
        modifiers |= Qt::AltModifier;
    if (flags & ShiftKeyMask)
        modifiers |= Qt::ShiftModifier;
    if (flags & ControlKeyMask)
        modifiers |= Qt::MetaModifier;
    return modifiers;
}

} // namespace

ShortcutField::ShortcutField(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setCursor(Qt::PointingHandCursor);
}

void ShortcutField::setKeyCombo(uint16_t keyCode, uint64_t modifierFlags)
{
    keyCode_ = keyCode;
    modifierFlags_ = modifierFlags;
    setAccessibleName(describe(keyCode, modifierFlags));
    update();
}

QString ShortcutField::describe(uint16_t keyCode, uint64_t modifierFlags)
{
    const int key = qtKeyForCode(keyCode);
    if (!key)
        return QString();
    QStringList parts;
    if (modifierFlags & CommandKeyMask)
        parts << QStringLiteral("Ctrl");
    if (modifierFlags & OptionKeyMask)
        parts << QStringLiteral("Alt");
    if (modifierFlags & ShiftKeyMask)
        parts << QStringLiteral("Shift");
    if (modifierFlags & ControlKeyMask)
        parts << QStringLiteral("Super");
    parts << QKeySequence(key).toString(QKeySequence::PortableText);
    return parts.join(QLatin1Char('+'));
}

QKeySequence ShortcutField::keySequence(uint16_t keyCode, uint64_t modifierFlags)
{
    const int key = qtKeyForCode(keyCode);
    if (!key)
        return QKeySequence();
    return QKeySequence(QKeyCombination(qtModifiers(modifierFlags), Qt::Key(key)));
}

void ShortcutField::startRecording()
{
    if (recording_)
        return;
    recording_ = true;
    refusedReason_.clear();
    // Taking the focus makes another field that was recording cancel in its focusOutEvent, so its
    // recordingEnded goes out before this field's recordingStarted.
    setFocus(Qt::MouseFocusReason);
    update();
    emit recordingStarted();
}

void ShortcutField::cancelRecording()
{
    if (recording_)
        stopRecording();
}

void ShortcutField::stopRecording()
{
    recording_ = false;
    update();
    emit recordingEnded();
}

QSize ShortcutField::sizeHint() const
{
    // Room for a combination with all four modifiers; 16 of the 24 extra pixels are the 8-pixel
    // insets paintEvent leaves on each side.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("Ctrl+Alt+Shift+Super+M")) + 24,
                 fontMetrics().height() + 10);
}

void ShortcutField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    if (recording_)
        frame.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    QString text;
    if (recording_)
        text = refusedReason_.isEmpty()
            ? recordingPrompt_
            : refusedReason_;
    else
        text = describe(keyCode_, modifierFlags_);
    if (recording_)
        painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
}

void ShortcutField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        startRecording();
    event->accept();
}

bool ShortcutField::event(QEvent* event)
{
    // While recording, every key comes here first: no menu shortcut or default button fires.
    if (recording_ && event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary key press, which is how
        // it reaches keyPressEvent.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ShortcutField::keyPressEvent(QKeyEvent* event)
{
    if (!recording_) {
        // Space and Return start recording from the keyboard.
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)
            startRecording();
        else
            QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Escape cancels alone or with Shift; with Ctrl, Alt or Super it goes on below and can be
    // recorded.
    if (event->key() == Qt::Key_Escape && !(modifiers & ~Qt::ShiftModifier)) {
        cancelRecording();
        return;
    }
    // A modifier pressed alone: wait for the key.
    switch (event->key()) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_AltGr:
        // Pressing Alt while Ctrl is held arrives as the key Alt with Ctrl among its modifiers,
        // which would pass the next check, so modifier keys have to stop here.
        return;
    default:
        break;
    }
    // A combination needs Ctrl, Alt or Super; Shift alone would take a plain character.
    if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return;
    const uint16_t code = KeyMap::keyCode(event->key());
    if (code == KeyMap::UnknownKeyCode)
        return;
    const uint64_t flags = KeyMap::modifierFlags(modifiers);
    if (refusal_) {
        // The check runs before anything is stored, so a refusal leaves the old combination in
        // place and recording_ set for another try.
        const QString reason = refusal_(code, flags, keySequence(code, flags));
        if (!reason.isEmpty()) {
            refusedReason_ = reason;
            update();
            return;
        }
    }
    setKeyCombo(code, flags);
    // The pair is stored and recording_ cleared before the signals, so a slot reads the new
    // combination and isRecording() is false. keyComboDidChange comes before recordingEnded, so a
    // listener that resumes a grab at the end already knows the new combination.
    recording_ = false;
    update();
    emit keyComboDidChange(code, flags);
    emit recordingEnded();
}

void ShortcutField::focusOutEvent(QFocusEvent* event)
{
    // Does nothing unless recording. Switching to another window also takes the focus away and so
    // cancels.
    cancelRecording();
    QWidget::focusOutEvent(event);
}

} // namespace platform
