// BVMacPreferencesWindowController: the preferences window. A toolbar of five pane buttons over a
// stack of panes: General (how far ahead Today shows due tasks), Syncing (its place kept, not
// yet offered), Checklists (list and delete), Sidebar (which tools the sidebar shows) and
// Repository (where the database lives and what it holds). One per process, its window reused.
// The command that shows it pauses the auto-sync scheduler; closing the window resumes it.
// Main thread only.
#pragma once

#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class BVBrivantaApplicationDelegate;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;

class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolBar;
class QVBoxLayout;
class QWidget;
namespace platform {
class ShortcutField;
} // namespace platform

class BVMacPreferencesWindowController : public QObject {
    Q_OBJECT

public:
    // The delegate (weak) is asked to reload the active overview, to drop deleted checklists'
    // menu items and for the sidebar table.
    explicit BVMacPreferencesWindowController(BVBrivantaApplicationDelegate* delegate,
                                              QObject* parent = nullptr);
    ~BVMacPreferencesWindowController() override;

    // The window, built on first use.
    QWidget* window();
    // Brings the window to the front (built when needed).
    void showWindow();

    // Pane identifiers, in toolbar order.
    static QStringList toolbarItemIdentifiers();
    // Selects the pane of the identifier; an unknown one changes nothing.
    void toolbarItemSelected(const QString& identifier);
    QString selectedPane() const { return selectedPane_; }
    // The toolbar's button of a pane; null for an unknown identifier or before the window exists.
    QAction* toolbarAction(const QString& identifier) const;

    // General pane: an index of 0 to 3 is stored as the show-due choice and the active overview
    // reloads; any other index changes nothing.
    void showDuePopUpMenuItemSelected(int index);
    QComboBox* showDuePopUp() const { return showDuePopUp_; }

    // The global quick-entry hot key as the recorder drives it; an empty step is skipped.
    struct HotKeyService {
        std::function<void()> unregisterHotKey;
        std::function<void(uint16_t keyCode, uint64_t modifierFlags)> setKeyCombo;
        std::function<void()> registerHotKey;
    };
    void setHotKeyService(HotKeyService service) { hotKeyService_ = std::move(service); }
    platform::ShortcutField* quickEntryHotkeyRecorder() const { return quickEntryHotkeyRecorder_; }
    // A new combination from the recorder: stored, then the hot key is unregistered, given the
    // stored combination and registered again.
    void shortcutRecorderKeyComboDidChange(uint16_t keyCode, uint64_t modifierFlags);
    // Why a combination cannot be taken (a menu item's shortcut); empty when it can.
    QString shortcutRecorderRefusal(uint16_t keyCode, uint64_t modifierFlags) const;

    // Checklists pane.
    void reloadChecklists();
    const std::vector<int64_t>& checklists() const { return checklists_; }
    QListWidget* checklistsList() const { return checklistsList_; }
    QPushButton* deleteChecklistButton() const { return deleteChecklistButton_; }
    // "Created: <long date, short time> (One Task|N Tasks)".
    static QString checklistDescription(int64_t checklistId);
    // With a selected row: asks for confirmation in a sheet; nothing otherwise. The sheet's
    // default button deletes.
    void deleteChecklistButtonPressed();
    // What the sheet's end does: the default button (1) deletes the selected checklists.
    void deleteChecklistConfirmationSheetDidEnd(int returnCode);
    // The open confirmation sheet; null when none.
    QMessageBox* confirmationSheet() const { return confirmationSheet_; }

    // Sidebar pane: the check box of each tool, and what was clicked since the window opened
    // (kept here, so a box never read back decides nothing).
    QCheckBox* sidebarCheckBox(const QString& toolIdentifier) const;
    void setSidebarChoice(const QString& toolIdentifier, bool shown);
    QScrollArea* sidebarScrollArea() const { return sidebarScrollArea_; }

    // Repository pane.
    void reloadRepositoryInfoValues();
    QLabel* repositoryLocationField() const { return repositoryLocationField_; }
    QLabel* projectsField() const { return projectsField_; }
    QLabel* categoriesField() const { return categoriesField_; }
    QLabel* tasksField() const { return tasksField_; }

    // Window life: coming to the front reloads the lists and counts and clears selections;
    // closing saves the sidebar choices and resumes the auto-sync scheduler.
    void windowDidBecomeKey();
    void windowWillClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowDidLoad();
    QWidget* makeGeneralPane();
    QWidget* makeSyncingPane();
    QWidget* makeChecklistsPane();
    QWidget* makeSidebarPane();
    QWidget* makeRepositoryPane();
    void reloadSidebarChoices();

    BVBrivantaApplicationDelegate* delegate_;
    QPointer<QWidget> window_;
    QToolBar* toolbar_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QHash<QString, QAction*> toolbarActions_;
    QHash<QString, QWidget*> panes_;
    QString selectedPane_;
    bool open_ = false;

    QComboBox* showDuePopUp_ = nullptr;
    platform::ShortcutField* quickEntryHotkeyRecorder_ = nullptr;
    HotKeyService hotKeyService_;
    // The hot key stepped aside while the recorder records.
    bool hotKeySuspended_ = false;

    std::vector<int64_t> checklists_;
    QListWidget* checklistsList_ = nullptr;
    QPushButton* deleteChecklistButton_ = nullptr;
    QPointer<QMessageBox> confirmationSheet_;

    QScrollArea* sidebarScrollArea_ = nullptr;
    QHash<QString, QCheckBox*> sidebarCheckBoxes_;
    QHash<QString, bool> sidebarChoices_;

    QLabel* repositoryLocationField_ = nullptr;
    QLabel* projectsField_ = nullptr;
    QLabel* categoriesField_ = nullptr;
    QLabel* tasksField_ = nullptr;
};
