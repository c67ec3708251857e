/*
 * Builds a message box whose buttons and closing all lead to one answer. The constructor sets up
 * icon, texts and buttons and connects the signals; beginSheetModalForWindow then stores the
 * callback and shows the box without blocking. Whichever signal arrives first reaches the callback
 * as a return code, and later ones are dropped.
 */
#include "platform/Alert.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace platform {

Alert::Alert(const QString& message, const QString& informative, const QString& defaultTitle,
             const QString& alternateTitle, Style style)
{
    setObjectName(QStringLiteral("alert"));
    const QIcon appIcon = QApplication::windowIcon();
    if (style == Style::Informational && !appIcon.isNull()) {
        const int side = QApplication::style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
        setIconPixmap(appIcon.pixmap(QSize(side, side), devicePixelRatio()));
    } else {
        setIcon(style == Style::Informational ? QMessageBox::Information : QMessageBox::Warning);
    }
    setWindowTitle(message);
    setText(message);
    setInformativeText(informative);
    // Plain text keeps characters such as < in the message from being read as markup.
    setTextFormat(Qt::PlainText);
    defaultButton_ = addButton(defaultTitle, QMessageBox::AcceptRole);
    setDefaultButton(static_cast<QPushButton*>(defaultButton_));
    if (!alternateTitle.isEmpty()) {
        alternateButton_ = addButton(alternateTitle, QMessageBox::RejectRole);
        setEscapeButton(alternateButton_);
    } else {
        setEscapeButton(defaultButton_);
    }
    connect(this, &QMessageBox::buttonClicked, this, &Alert::answer);
    // Closed some other way (the window manager's close button): the alternate answer.
    connect(this, &QDialog::finished, this, [this] { answer(nullptr); });
}

void Alert::keepOnOneLine(const QString& text)
{
    // The label is found by the object name Qt gives it; without such a label the width stays as
    // it was.
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!label)
        return;
    const QScreen* screen = QApplication::primaryScreen();
    // An available width of 1500 gives a cap of 1000.
    const int cap = screen ? screen->availableGeometry().width() * 2 / 3 : 800;
    const int wanted = label->fontMetrics().horizontalAdvance(text) + 2 * label->margin() + 4;
    label->setMinimumWidth(std::min(wanted, cap));
}

void Alert::beginSheetModalForWindow(QWidget* parent, std::function<void(int)> done)
{
    done_ = std::move(done);
    setAttribute(Qt::WA_DeleteOnClose);
    if (parent) {
        // Passing the flags again keeps the alert a window of its own; setParent with the parent
        // alone would reset them and embed it. Parent and modality are set before show so that
        // they apply when it appears.
        setParent(parent->window(), windowFlags());
        setWindowModality(Qt::WindowModal);
    } else {
        setWindowModality(Qt::ApplicationModal);
    }
    show();
    raise();
    activateWindow();
}

void Alert::answer(QAbstractButton* clicked)
{
    if (answered_)
        return;
    // A click can also finish the dialog, so the flag is set before the callback runs and a second
    // signal returns early.
    answered_ = true;
    const int code = clicked && clicked == defaultButton_ ? DefaultReturn : AlternateReturn;
    if (done_) {
        // The callback may open the next alert; this one is already on its way out.
        const auto done = std::move(done_);
        done(code);
    }
}

} // namespace platform
