// ShortcutField: a field that records one key combination. It shows the combination in the
// desktop's notation (Ctrl+Super+.) and keeps it as the preferences store it: a Mac virtual key
// code and Cocoa modifier bits (Command is Ctrl, Control is Super, Option is Alt). A click
// starts recording; the next key pressed with Ctrl, Alt or Super is taken, unless the refusal
// check names a reason; Escape, or leaving the field, cancels and keeps the combination it had.
#pragma once

#include <QKeySequence>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace platform {

class ShortcutField : public QWidget {
    Q_OBJECT

public:
    explicit ShortcutField(QWidget* parent = nullptr);

    uint16_t keyCode() const { return keyCode_; }
    uint64_t modifierFlags() const { return modifierFlags_; }
    // Shows a combination; nothing is reported.
    void setKeyCombo(uint16_t keyCode, uint64_t modifierFlags);

    // What the field says while it waits for a combination.
    void setRecordingPrompt(const QString& prompt) { recordingPrompt_ = prompt; }
    bool isRecording() const { return recording_; }
    void startRecording();
    void cancelRecording();

    // Asked for each combination pressed while recording (its key code, modifier bits and key
    // sequence): a non-empty reason refuses it, and the field shows the reason and goes on
    // recording.
    void setRefusal(std::function<QString(uint16_t, uint64_t, const QKeySequence&)> refusal)
    {
        refusal_ = std::move(refusal);
    }
    // The reason shown for the last refused combination; empty when none.
    const QString& refusedReason() const { return refusedReason_; }

    // "Ctrl+Alt+T", "Ctrl+Super+."; empty for a key code with no key.
    static QString describe(uint16_t keyCode, uint64_t modifierFlags);
    // The key sequence of a combination, as menus show their shortcuts.
    static QKeySequence keySequence(uint16_t keyCode, uint64_t modifierFlags);

    QSize sizeHint() const override;

signals:
    // Recording began (a global grab of the current combination should step aside) or ended,
    // taken or not.
    void recordingStarted();
    void recordingEnded();
    // A new combination was taken.
    void keyComboDidChange(uint16_t keyCode, uint64_t modifierFlags);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void stopRecording();

    uint16_t keyCode_ = 0;
    uint64_t modifierFlags_ = 0;
    bool recording_ = false;
    QString refusedReason_;
    QString recordingPrompt_;
    std::function<QString(uint16_t, uint64_t, const QKeySequence&)> refusal_;
};

} // namespace platform
