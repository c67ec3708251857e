// BVMacDetailPanel: a floating panel that hosts a detail editor: the plain info panel (editing a
// stored object beside the main window, no Cancel / OK bar) or the dark, frameless quick-entry
// panel with its own close button and centred title, moved by dragging its background. When the
// panel stops being the active window, the form reports what was typed and not yet reported.
#pragma once

#include "platform/Button.h"
#include "platform/TextField.h"
#include "platform/Window.h"
#include "screens/BVMacDetailDelegate.h"

#include <QPointer>

class BVMacDetail;

class BVMacDetailPanel : public platform::Window, public BVMacDetailDelegate {
    Q_OBJECT
    // The form leaves room for the close button and title of the HUD style.
    Q_PROPERTY(bool hudStyle READ hudStyle CONSTANT)

public:
    // A tool window of that content size, not shown; the HUD style is fixed here. No detail, no
    // button bar, empty title; it hides when the application stops being active.
    explicit BVMacDetailPanel(const QSizeF& contentSize, bool hudStyle = false);
    ~BVMacDetailPanel() override;

    bool hudStyle() const { return hudStyle_; }
    // The frameless HUD panel takes the keyboard too.
    bool canBecomeKeyWindow() const { return true; }
    // The window's content view (owned; the previous one is deleted); in HUD style the close
    // button and the title label move on top of it.
    void setContentView(platform::View* view);
    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    // The hosted detail; the panel becomes its delegate. Weak: the content view owns it.
    BVMacDetail* detail() const { return detail_; }
    void setDetail(BVMacDetail* detail);
    bool wantsButtonBar() const override { return wantsButtonBar_; }
    void setWantsButtonBar(bool flag) { wantsButtonBar_ = flag; }
    bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
    void setHidesOnDeactivate(bool flag) { hidesOnDeactivate_ = flag; }
    // Only in HUD style; null otherwise. The close button hides the panel.
    platform::Button* closeButton() const { return closeButton_; }
    platform::TextField* titleLabel() const { return titleLabel_; }

    // BVMacDetailDelegate: closing hides the panel; the panel shows the form's title.
    void closeDetail(BVMacDetail* detail) override;
    bool makeFirstResponder(platform::View* view) override;
    bool setTitle(BVMacDetail* detail, const QString& title) override;
    // The panel stopped being the active window: the form's unreported edits go to the model.
    void windowDidResignKey();
    // The detail's OK button while the bar is shown, unless another one was set.
    platform::Button* defaultButton() const override;
    // The HUD panel moves with a drag on its background.
    void mouseDownUnhandled(const platform::Event& event) override;
    void mouseDraggedUnhandled(const platform::Event& event) override;

protected:
    bool event(QEvent* event) override;

private:
    void applicationStateChanged(Qt::ApplicationState state);

    const bool hudStyle_;
    bool wantsButtonBar_ = false;
    bool hidesOnDeactivate_ = true;
    QString title_;
    QPointer<BVMacDetail> detail_;
    platform::Button* closeButton_ = nullptr;
    platform::TextField* titleLabel_ = nullptr;
    // The press that started a drag of the background, in screen points, and where the panel
    // was then.
    QPoint dragStart_;
    QPoint dragOrigin_;
};
