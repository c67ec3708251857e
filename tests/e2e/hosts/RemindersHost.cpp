// Host program of the reminders journey: a task's due day with its reminder bell, and a button
// that opens the custom repeat editor, in a real window. It prints what their owner hears
// ("heard ...") and the probe lines the test drives it by.
#include "detail/BVMacCustomRepeatController.h"
#include "detail/BVMacIndicatorTimeView.h"
#include "e2e/HostProbe.h"
#include "platform/Button.h"
#include "platform/Window.h"

#include <QApplication>
#include <QWindow>

namespace {

// Prints the reminder time and the repeat rule that a person chooses through the bell and the
// repeat editor. Owner is the target of the bell, of the repeat button and, once the editor is
// open, of its frequency chooser; it is also the repeat controller's delegate. Opening the editor
// reports its click points after a paint, and each frequency pick reports them again. main has to
// fill in the probe, the button and the due date before the event loop starts, because openRepeat
// uses them unchecked.
class Owner : public QObject, public BVMacCustomRepeatControllerDelegate {
public:
    void reminderSet(QObject* sender)
    {
        // Converted to local time before printing, so the line shows the clock time a person would
        // read.
        const QDateTime time = static_cast<BVMacIndicatorTimeView*>(sender)->timeValue();
        HostProbe::heard(QStringLiteral("reminder ")
                         + time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    }
    void customRepeatControllerDidChooseRepeat(BVCustomRepeatPopover& popover) override
    {
        HostProbe::heard(QStringLiteral("repeat %1 %2 %3")
                             .arg(popover.repeatFrequency())
                             .arg(popover.repeatInterval())
                             .arg(popover.repeatOccurrences()));
    }
    void customRepeatControllerDidCancelRepeat(BVCustomRepeatPopover&) override
    {
        HostProbe::heard(QStringLiteral("repeat cancelled"));
    }
    // The frequency pop-up's own action, after its item's: the grid now shows the frequency
    // picked, so its cells are reported again.
    void frequencyPicked(QObject*) { reportEditor(); }
    void openRepeat(QObject*)
    {
        // The rectangle is in the button's own coordinates, so the popover is placed relative to
        // the whole button.
        repeat.showCustomRepeatPopoverRelativeToRect(repeatButton->bounds(), repeatButton, due);
        // Fetched after the popover is shown, and the chooser's target and action are set at every
        // opening, on the view that belongs to it.
        BVMacCustomRepeatView* view = repeat.repeatView();
        view->repeatFrequencyChooser()->setTarget(this);
        view->repeatFrequencyChooser()->setAction(platform::action(&Owner::frequencyPicked));
        // Waits for a paint, so that the controls have their final places when the points are
        // taken.
        probe->afterNextPaint(repeat.popover(), [this] { reportEditor(); });
    }
    void reportEditor()
    {
        BVMacCustomRepeatView* view = repeat.repeatView();
        // Without an editor view there is nothing to report.
        if (!view)
            return;
        HostProbe::reportCentre(QStringLiteral("frequency"), view->repeatFrequencyChooser());
        HostProbe::reportCentre(QStringLiteral("OK"), view->okButton());
        const BVMacBitmaskChooser* grid = view->repeatOccurrencesChooser();
        const double side = double(grid->cellSize());
        // Bits count from 0 and run row by row, while the printed names count from 1. With 7
        // columns and a side of 20, bit 9 is in column 2, row 1: "cell 10" at 50 across and 30
        // down from the grid's left and top. A hidden grid reports no cells.
        for (int64_t cell = 0; cell < grid->numberOfBits() && !grid->isHidden(); ++cell)
            HostProbe::reportPoint(
                QStringLiteral("cell %1").arg(cell + 1), grid,
                QPointF(grid->left() + (double(cell % grid->numberOfColumns()) + 0.5) * side,
                        grid->top() + (double(cell / grid->numberOfColumns()) + 0.5) * side));
        // Printed after the points, so whoever sees this line already has the current ones.
        HostProbe::heard(QStringLiteral("editor frequency %1").arg(view->repeatFrequency()));
    }

    HostProbe* probe = nullptr;
    platform::Button* repeatButton = nullptr;
    BVMacCustomRepeatController repeat;
    // Held in UTC: 08:00 in a zone two hours ahead is stored as 06:00. The bell and the repeat
    // editor both start from it.
    QDateTime due;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    HostProbe::pinFont();
    HostProbe probe;
    Owner owner;
    owner.probe = &probe;
    owner.repeat.setDelegate(&owner);
    // Tuesday 20 October 2026, the day the task is due.
    owner.due = QDateTime(QDate(2026, 10, 20), QTime(8, 0), Qt::LocalTime).toUTC();

    platform::Window window(QSizeF(360, 120));
    window.setWindowTitle(QStringLiteral("Brivanta reminders"));
    window.setBackgroundColor(Qt::white);

    auto* dueLabel = new platform::TextField(QRectF(12, 14, 200, 20));
    dueLabel->setEditable(false);
    // Fixed text, not derived from the due date, so the two have to be changed together.
    dueLabel->setStringValue(QStringLiteral("Due Tuesday, 20 October 2026"));
    window.contentView()->addSubview(dueLabel);

    auto* bell = new BVMacIndicatorTimeView(QRectF(220, 16, 16, 16));
    bell->setDatePart(owner.due);
    bell->setTarget(&owner);
    bell->setAction(platform::action(&Owner::reminderSet));
    window.contentView()->addSubview(bell);

    owner.repeatButton = new platform::Button(QRectF(12, 60, 120, 24));
    owner.repeatButton->setTitle(QStringLiteral("Repeat…"));
    owner.repeatButton->setTarget(&owner);
    owner.repeatButton->setAction(platform::action(&Owner::openRepeat));
    window.contentView()->addSubview(owner.repeatButton);

    probe.afterNextPaint(&window, [&] {
        HostProbe::reportCentre(QStringLiteral("bell"), bell);
        HostProbe::reportCentre(QStringLiteral("repeat"), owner.repeatButton);
        HostProbe::report(QStringLiteral("ready"));
    });
    // The bell's popover: reported once it shows, so the test types into it.
    QObject::connect(qApp, &QApplication::focusWindowChanged, &owner, [bell](QWindow*) {
        // Asked for afresh at each focus change, since there may be no popover yet. The signal
        // fires for every window, so the active check keeps out changes that concern another one.
        // The line can appear again when the popover regains the focus.
        if (platform::PopoverWindow* popover = bell->timeChooserPopover())
            if (popover->isActiveWindow())
                HostProbe::heard(QStringLiteral("time popover active"));
    });
    window.show();
    return app.exec();
}
