// The application delegate's doors from outside the main window's controls: the global
// quick-entry hot key, "brivanta:" links, text handed over by a later start ("--add-text") and
// text dropped on the main window; also where the quick-entry panel opens and is remembered.
#include "app/BVBrivantaApplicationDelegate.h"

#include "app/BVCommandLine.h"
#include "app/BVMainWindow.h"
#include "app/BVWindowPlacement.h"
#include "core/Log.h"
#include "model/BVBadgeManager.h"
#include "model/BVEmailManager.h"
#include "model/BVPreferences.h"
#include "overview/BVBaseTasksOverviewController.h"
#include "overview/BVBrivantaTools.h"
#include "platform/DragPasteboard.h"
#include "platform/DropTarget.h"
#include "platform/GlobalHotKey.h"
#include "screens/BVMacDetail.h"
#include "screens/BVMacDetailPanel.h"
#include "screens/BVMacPanelManager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>

#include <cmath>

namespace {

// The main window takes dropped text (only its plain text is read; a drag that carries none
// opens quick entry with empty notes).
class WindowDropTarget : public platform::DropTarget {
public:
    // The pointer is borrowed: the delegate owns this target through windowDropTarget_.
    explicit WindowDropTarget(BVBrivantaApplicationDelegate* delegate) : delegate_(delegate) { }

    // Copy is answered here and in draggingUpdated without looking at what the drag carries, so a
    // drag without text is accepted too and is dealt with at the drop.
    uint32_t draggingEntered(const platform::DraggingInfo&) override
    {
        platform::log(QStringLiteral("[BVBrivantaApplicationDelegate draggingEntered:]"));
        return platform::DragOperationCopy;
    }
    uint32_t draggingUpdated(const platform::DraggingInfo&) override
    {
        return platform::DragOperationCopy;
    }
    bool performDragOperation(const platform::DraggingInfo& info) override
    {
        const QMimeData& data = info.draggingPasteboard();
        // A drag without text becomes a null string, and the delegate's answer goes back as the
        // result of the drop: false when no task list is on screen.
        const QString text = data.hasText() ? data.text() : QString();
        return delegate_->performDragOperation(text);
    }

private:
    BVBrivantaApplicationDelegate* delegate_;
};

// Lists the usable area of each screen in Qt's order and writes the primary screen's index to
// *primary. When no primary screen is found, *primary is left untouched, so the caller must
// initialise it.
QList<QRect> availableAreas(qsizetype* primary)
{
    QList<QRect> areas;
    for (QScreen* screen : QGuiApplication::screens()) {
        // The index is taken before the area is appended, so it is the position the area is about
        // to get: 1 when the primary screen comes second.
        if (screen == QGuiApplication::primaryScreen())
            *primary = areas.size();
        areas << screen->availableGeometry();
    }
    return areas;
}

// The full geometry, panels and docks included, unlike the available areas above. It is the
// reference for converting to and from stored coordinates, so loading and saving must both use it.
// Empty when there is no screen.
QRect primaryGeometry()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace

// Only fills in the functions, replacing any set before; nothing is made, registered or moved
// until a seam is called. Most of them capture the delegate, so they must not be called after it
// is gone.
void BVBrivantaApplicationDelegate::installEntryPointSeams()
{
    seams_.makeHotKey = [this] {
        quickEntryHotkey_ = std::make_unique<platform::GlobalHotKey>(
            QStringLiteral("BrivantaQuickEntryHotkey"),
            uint16_t(BVPreferences::quickEntryKeyCode()),
            uint64_t(BVPreferences::quickEntryModifiers()));
        // Set while the hot key is being made, so that it already has its action when
        // registerHotKey runs as a later step.
        quickEntryHotkey_->setAction([this] { notificationOpenQuickEntry(this); });
    };
    seams_.registerHotKey = [this] {
        // Does nothing until makeHotKey has run; the two seams below hold to the same rule.
        if (quickEntryHotkey_)
            quickEntryHotkey_->registerHotKey();
    };
    seams_.unregisterHotKey = [this] {
        if (quickEntryHotkey_)
            quickEntryHotkey_->unregisterHotKey();
    };
    seams_.setHotKeyCombo = [this](uint16_t keyCode, uint64_t modifierFlags) {
        if (quickEntryHotkey_)
            quickEntryHotkey_->setKeyCombo(keyCode, modifierFlags);
    };
    seams_.placeQuickEntryPanel = [](BVMacDetailPanel& panel) {
        // The panel keeps its current size; only its position comes from the preferences.
        const QSize size = panel.frameGeometry().size();
        const double x = BVPreferences::quickEntryX();
        const double y = BVPreferences::quickEntryY();
        // A zero coordinate counts as nothing stored: the panel opens centred.
        const QRect stored = x == 0 || y == 0
            ? QRect()
            : BVWindowPlacement::fromStored(
                QRect(int(std::lround(x)), int(std::lround(y)), size.width(), size.height()),
                primaryGeometry());
        qsizetype primary = 0;
        const QList<QRect> areas = availableAreas(&primary);
        // Only the top-left corner of the placed frame is used. Both the size above and move()
        // count the window frame, so the decoration does not shift the panel.
        panel.move(BVWindowPlacement::placedFrame(stored, size, areas, primary).topLeft());
    };
    seams_.saveQuickEntryPanelFrame = [] {
        // The reverse of the conversion in placeQuickEntryPanel: the outer frame again, against
        // the same primary geometry, so that a saved position comes back unchanged.
        const QRect stored = BVWindowPlacement::toStored(
            BVMacPanelManager::quickEntryPanel()->frameGeometry(), primaryGeometry());
        BVPreferences::setQuickEntryX(stored.x());
        BVPreferences::setQuickEntryY(stored.y());
        BVPreferences::setQuickEntryWidth(stored.width());
        BVPreferences::setQuickEntryHeight(stored.height());
    };
    seams_.registerOutsideEntryPoints = [this](BVMainWindow* window) {
        if (!window || !window->contentView())
            return;
        // The target must exist before it is registered, because registration gets a bare pointer;
        // the member keeps it alive afterwards.
        windowDropTarget_ = std::make_unique<WindowDropTarget>(this);
        platform::DropTarget::registerForDraggedTypes(
            window->contentView(), windowDropTarget_.get(),
            {platform::DragPasteboard::stringType(), platform::DragPasteboard::urlType(),
             QStringLiteral("text/uri-list")});
    };
}

void BVBrivantaApplicationDelegate::activateApplication(bool showHidden)
{
    if (!window_)
        return;
    // A hidden window is either brought back by the re-open path or, without showHidden, left
    // hidden; in both cases the raising below is skipped.
    if (!window_->isVisible()) {
        if (showHidden)
            applicationShouldHandleReopen(false);
        return;
    }
    // Raising changes the stacking order and activating asks for keyboard focus; neither does the
    // other's work.
    window_->raise();
    window_->activateWindow();
}

void BVBrivantaApplicationDelegate::notificationOpenQuickEntry(QObject*)
{
    // Without a task list on screen there is nothing to enter into: the window then comes back.
    activateApplication(activeTasksController() == nullptr);
    // Runs after the activation, so the main window is not raised over the panel just opened. With
    // a task list active and the window hidden, the window stays hidden and quick entry opens
    // without it.
    menuItemQuickEntrySelected(this);
}

bool BVBrivantaApplicationDelegate::getUrl(const QString& url)
{
    // The task is created first: a refused link returns before badges, tool or window are touched.
    if (!BVEmailManager::createInTrayTaskFromUrl(url))
        return false;
    // The link adds straight through the model, past the controllers that count their adds:
    // recount, or the Inbox (and Today, for a link due today) keep their old badges.
    if (const auto badges = BVBadgeManager::instance())
        badges->updateAllBadgeValues();
    switchToTool(BVBrivantaTools::inboxIdentifier());
    activateApplication(true);
    return true;
}

bool BVBrivantaApplicationDelegate::serviceCreateInTrayItemForString(const QString& text)
{
    const QString notes = BVEmailManager::fittedNotes(text);
    platform::log(QStringLiteral("SERVICED STRING: ") + notes);
    // Without a task list the text is not kept for later; false is the only sign of that.
    BVBaseTasksOverviewController* controller = activeTasksController();
    if (!controller)
        return false;
    controller->openQuickEntrySheetWithNotes(notes);
    return true;
}

bool BVBrivantaApplicationDelegate::applicationOpenFile(const QString&)
{
    platform::log(QStringLiteral("WARNING: Brivanta opens no documents; a file handed to it was "
                                 "refused."));
    return false;
}

bool BVBrivantaApplicationDelegate::performDragOperation(const QString& text)
{
    const QString notes = BVEmailManager::fittedNotes(text);
    platform::log(QStringLiteral("DROPPED STRING: ") + notes);
    // Looked up before the activation, so a refused drop leaves the window as it was.
    BVBaseTasksOverviewController* controller = activeTasksController();
    if (!controller)
        return false;
    activateApplication(true);
    controller->openQuickEntrySheetWithNotes(notes);
    return true;
}

void BVBrivantaApplicationDelegate::handleArguments(const QStringList& arguments,
                                                    bool reopenWhenNothingAsked)
{
    // Requests run one after another in the order the parser gives them, and their results are
    // ignored: one that is refused does not stop the next.
    const QList<BVCommandLine::Request> requests = BVCommandLine::parse(arguments).requests();
    if (requests.isEmpty() && reopenWhenNothingAsked)
        applicationShouldHandleReopen(false);
    for (const BVCommandLine::Request& request : requests) {
        switch (request.kind) {
        case BVCommandLine::Request::Kind::QuickEntry:
            notificationOpenQuickEntry(this);
            break;
        case BVCommandLine::Request::Kind::AddText: {
            QString text = request.text;
            // Null, not empty, is the test: a text given explicitly as empty stays empty and does
            // not pull in the clipboard.
            if (text.isNull()) {
                // No text given: what the person selected last, else the clipboard.
                const QClipboard* clipboard = QGuiApplication::clipboard();
                // Only some platforms, such as X11, have a separate mouse selection. Elsewhere
                // text is still null here and the clipboard is read directly, as it also is when
                // the selection is empty.
                if (clipboard->supportsSelection())
                    text = clipboard->text(QClipboard::Selection);
                if (text.isEmpty())
                    text = clipboard->text(QClipboard::Clipboard);
            }
            serviceCreateInTrayItemForString(text);
            break;
        }
        case BVCommandLine::Request::Kind::Link:
            getUrl(request.text);
            break;
        case BVCommandLine::Request::Kind::File:
            applicationOpenFile(request.text);
            break;
        }
    }
}
