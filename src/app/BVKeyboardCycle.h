// BVKeyboardCycle: Tab and Shift+Tab between the main window and the info panel beside it. While
// the panel shows, Tab from the task list moves the keyboard into the panel's first field and Tab
// from its last field comes back to the sidebar, so the cycle reads sidebar, list, detail,
// sidebar; Shift+Tab goes the other way. Without the panel each window keeps its own cycle.
// Main thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace platform {
class View;
class Window;
} // namespace platform

class BVKeyboardCycle : public QObject {
public:
    // `sidebar` and `list` answer the main window's current views (null for none); `panelField`
    // the first field of the panel while it shows, else null. Watches the application's keys
    // until deleted.
    BVKeyboardCycle(platform::Window* main, std::function<platform::View*()> sidebar,
                    std::function<platform::View*()> list,
                    std::function<platform::View*()> panelField);
    ~BVKeyboardCycle() override;

    // A step of the cycle from the view that has the keyboard; false when the step stays in its
    // window (the window's own key views take it).
    bool step(platform::View* from, bool forward);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Gives `view` the keyboard in its window, which comes to the front; false when the window's
    // current field refuses to let go.
    static bool focus(platform::Window* leaving, platform::View* view);

    QPointer<platform::Window> main_;
    std::function<platform::View*()> sidebar_;
    std::function<platform::View*()> list_;
    std::function<platform::View*()> panelField_;
};
