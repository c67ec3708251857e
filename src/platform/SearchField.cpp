#include "platform/SearchField.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace platform {

namespace {

// The magnifier of the leading button, drawn at 16 x 16.
QIcon magnifierIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(110, 118, 128), 3.2));
    painter.drawEllipse(QRectF(6, 6, 14, 14));
    painter.setPen(QPen(QColor(110, 118, 128), 3.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(18.5, 18.5), QPointF(25, 25));
    painter.end();
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

// The clear button's cross in a grey disc, drawn at 16 x 16. Drawn here rather than taken from
// QLineEdit's own clear button, whose icon comes from the desktop's icon theme: the first look-up
// reads the theme's folders and costs tens of milliseconds of the first window's start.
QIcon clearIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(140, 146, 154));
    painter.drawEllipse(QRectF(4, 4, 24, 24));
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(11.5, 11.5), QPointF(20.5, 20.5));
    painter.drawLine(QPointF(20.5, 11.5), QPointF(11.5, 20.5));
    painter.end();
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

QSize widgetGeometryFor(const QSizeF& size)
{
    return QSize(qRound(size.width()), qRound(size.height()));
}

} // namespace

SearchField::SearchField(const QRectF& frame)
    : View(frame)
    , lineEdit_(new QLineEdit(this))
    , recentsMenu_(new QMenu(this))
{
    // The window routes the keys; the entry takes them only when clicked or asked to
    // (focusEntry), never as the first widget Qt finds when the window opens, which may be
    // a search field that is not shown.
    lineEdit_->setFocusPolicy(Qt::ClickFocus);
    lineEdit_->setFrame(true);
    QAction* menuButton = lineEdit_->addAction(magnifierIcon(), QLineEdit::LeadingPosition);
    connect(menuButton, &QAction::triggered, this, [this] { popUpSearchMenu(); });
    // Shown while there is text; clearing is the user's edit like any other (see below).
    clearButton_ = lineEdit_->addAction(clearIcon(), QLineEdit::TrailingPosition);
    clearButton_->setObjectName(QStringLiteral("clearSearch"));
    clearButton_->setVisible(false);
    connect(clearButton_, &QAction::triggered, lineEdit_, &QLineEdit::clear);
    connect(lineEdit_, &QLineEdit::textChanged, clearButton_,
            [this](const QString& text) { clearButton_->setVisible(!text.isEmpty()); });
    // Every change but those made by setStringValue is the user's: typing, pasting, undo and
    // the clear button (which does not count as an edit for QLineEdit's textEdited).
    connect(lineEdit_, &QLineEdit::textChanged, this, [this] {
        if (action_ && !settingText_)
            action_();
    });
    connect(lineEdit_, &QLineEdit::returnPressed, this,
            [this] { rememberSearch(lineEdit_->text()); });
    lineEdit_->installEventFilter(this);
    lineEdit_->setGeometry(QRect(QPoint(0, 0), widgetGeometryFor(frame.size())));
}

QString SearchField::stringValue() const
{
    return lineEdit_->text();
}

void SearchField::setStringValue(const QString& value)
{
    settingText_ = true;
    lineEdit_->setText(value);
    settingText_ = false;
}

QString SearchField::placeholderString() const
{
    return lineEdit_->placeholderText();
}

void SearchField::setPlaceholderString(const QString& text)
{
    lineEdit_->setPlaceholderText(text);
    // A screen reader names the entry by what it searches for, unless the owner named it.
    if (accessibleName().isEmpty())
        lineEdit_->setAccessibleName(text);
}

void SearchField::setMaximumRecents(int count)
{
    maximumRecents_ = std::max(0, count);
    while (recentSearches_.size() > maximumRecents_)
        recentSearches_.removeLast();
}

void SearchField::setSearchMenuTemplate(QMenu* menu)
{
    searchMenu_ = menu;
}

void SearchField::focusEntry()
{
    lineEdit_->setFocus(Qt::OtherFocusReason);
}

void SearchField::setFrameSize(const QSizeF& size)
{
    View::setFrameSize(size);
    lineEdit_->setGeometry(QRect(QPoint(0, 0), widgetGeometryFor(size)));
}

bool SearchField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const char* command = nullptr;
        if (key == Qt::Key_Escape)
            command = CancelCommand;
        else if (key == Qt::Key_Return || key == Qt::Key_Enter)
            command = InsertNewlineCommand;
        if (command && commandHandler_ && commandHandler_(QString::fromLatin1(command)))
            return true;
    }
    return View::eventFilter(watched, event);
}

void SearchField::rememberSearch(const QString& text)
{
    const QString search = text.trimmed();
    if (search.isEmpty() || maximumRecents_ == 0)
        return;
    recentSearches_.removeAll(search);
    recentSearches_.prepend(search);
    while (recentSearches_.size() > maximumRecents_)
        recentSearches_.removeLast();
}

void SearchField::popUpSearchMenu()
{
    recentsMenu_->clear();
    if (searchMenu_)
        recentsMenu_->addActions(searchMenu_->actions());
    if (!recentSearches_.isEmpty()) {
        if (!recentsMenu_->isEmpty())
            recentsMenu_->addSeparator();
        for (const QString& search : recentSearches_) {
            QAction* action = recentsMenu_->addAction(search);
            connect(action, &QAction::triggered, this, [this, search] {
                lineEdit_->setText(search);
                if (action_)
                    action_();
            });
        }
    }
    if (!recentsMenu_->isEmpty())
        recentsMenu_->popup(mapToGlobal(QPoint(0, height())));
}

} // namespace platform
