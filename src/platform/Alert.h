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

    // A warning-style alert with the message as its main text and the informative text below;
    // a null or empty alternate title means one button.
    Alert(const QString& message, const QString& informative, const QString& defaultTitle,
          const QString& alternateTitle = QString());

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
