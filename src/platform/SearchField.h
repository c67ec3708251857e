// A search field: a one-line text entry with a placeholder, a clear button, a leading button
// that pops up the owner's search menu with the recent searches, and an action sent on every
// edit by the user (never when code sets the text). Stands in for the Mac search field.
#pragma once

#include "platform/View.h"

#include <QStringList>

#include <functional>

class QAction;
class QLineEdit;
class QMenu;

namespace platform {

class SearchField : public View {
    Q_OBJECT

public:
    // Names of the commands offered to the owner before the field acts on them.
    static constexpr const char* CancelCommand = "cancelOperation:";
    static constexpr const char* InsertNewlineCommand = "insertNewline:";

    // Sent after each edit the user makes (typing, deleting, the clear button).
    using Action = std::function<void()>;
    // Offered a command; answers true when it handled it (the field then does nothing more).
    using CommandHandler = std::function<bool(const QString& command)>;

    explicit SearchField(const QRectF& frame = QRectF());

    QString stringValue() const;
    // Sets the text without sending the action.
    void setStringValue(const QString& value);
    QString placeholderString() const;
    void setPlaceholderString(const QString& text);
    int maximumRecents() const { return maximumRecents_; }
    void setMaximumRecents(int count);
    // The latest first; a search is remembered when the user presses Return on it.
    const QStringList& recentSearches() const { return recentSearches_; }
    // The menu popped up by the leading button; the field does not own it. Null: no menu.
    void setSearchMenuTemplate(QMenu* menu);
    QMenu* searchMenuTemplate() const { return searchMenu_; }

    void setAction(Action action) { action_ = std::move(action); }
    void setCommandHandler(CommandHandler handler) { commandHandler_ = std::move(handler); }

    // Gives the entry keyboard focus in its window.
    void focusEntry();
    QLineEdit* lineEdit() const { return lineEdit_; }
    // The entry's clear button, visible while it holds text.
    QAction* clearButton() const { return clearButton_; }

    void setFrameSize(const QSizeF& size) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rememberSearch(const QString& text);
    void popUpSearchMenu();

    QLineEdit* lineEdit_;
    QAction* clearButton_ = nullptr;
    QMenu* searchMenu_ = nullptr;
    QMenu* recentsMenu_;
    QStringList recentSearches_;
    int maximumRecents_ = 10;
    bool settingText_ = false;
    Action action_;
    CommandHandler commandHandler_;
};

} // namespace platform
