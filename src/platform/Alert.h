// Alert: a message with up to two buttons, shown as a sheet (window-modal) over a window without
// a nested event loop. The answer arrives through a callback: 1 for the default button, 0 for
// the alternate one; Escape counts as the alternate button (or as the only button when there is
// none).
#pragma once

#include <QAbstractButton>
#include <QMessageBox>

#include <functional>

namespace platform {

class Alert : public QMessageBox {
    Q_OBJECT

public:
    static constexpr int DefaultReturn = 1;
    static constexpr int AlternateReturn = 0;

    // Warning: something went wrong or needs a decision. Informational: news of something done
    // (shown with the application's icon, not a warning sign).
    enum class Style { Warning, Informational };

    // An alert with the message as its main text and the informative text below; a null or
    // empty alternate title means one button.
    Alert(const QString& message, const QString& informative, const QString& defaultTitle,
          const QString& alternateTitle = QString(), Style style = Style::Warning);

    // Widens the informative text so that `text` (a path, say) fits on one line instead of
    // being broken at its slashes; capped at two thirds of the screen.
    void keepOnOneLine(const QString& text);

    // Shows the alert over `parent`'s window (application-modal without one) and returns at
    // once; `done` (may be empty) gets the return code once, after the alert closed. The alert
    // deletes itself after answering.
    void beginSheetModalForWindow(QWidget* parent, std::function<void(int)> done = {});

    QAbstractButton* defaultAlertButton() const { return defaultButton_; }
    // Null for a one-button alert.
    QAbstractButton* alternateAlertButton() const { return alternateButton_; }

private:
    void answer(QAbstractButton* clicked);

    QAbstractButton* defaultButton_ = nullptr;
    QAbstractButton* alternateButton_ = nullptr;
    std::function<void(int)> done_;
    bool answered_ = false;
};

} // namespace platform
