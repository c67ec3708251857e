// Host program of the date journey: a due-date field in a real window, with the month calendars
// installed as at start-up, on a fixed clock (Wednesday 21 October 2026, 15:00 in Berlin). It
// prints what the field's owner hears ("heard sent TEXT"), where the calendar opened, and the
// points of the calendar's next-month button and of a day of the following month.
#include "detail/BVMacCalendarChoosers.h"
#include "detail/BVMacDateChooser.h"
#include "e2e/HostProbe.h"
#include "platform/PopoverWindow.h"
#include "platform/Window.h"
#include "toolkit/BVMacDateField.h"
#include "values/EXCalendar.h"

#include <QApplication>

namespace {

class Owner : public QObject {
public:
    void sent(QObject* sender)
    {
        HostProbe::heard(QStringLiteral("sent ")
                         + static_cast<BVMacDateField*>(sender)->stringValue());
    }
};

// Reports the calendar's parts once a calendar popover is on the screen.
class CalendarWatcher : public QObject {
public:
    explicit CalendarWatcher(HostProbe& probe) : probe_(probe) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* popover = qobject_cast<platform::PopoverWindow*>(watched);
        if (popover && event->type() == QEvent::Show) {
            probe_.afterNextPaint(popover, [popover] {
                auto* chooser = popover->findChild<BVMacDateChooser*>();
                if (!chooser)
                    return;
                HostProbe::reportPoint(QStringLiteral("calendar top"), popover, QPointF(0, 0));
                HostProbe::reportCentre(QStringLiteral("next month"), chooser->nextButton());
                // November 2026 starts on a Sunday: Wednesday the 18th is row 2, column 3.
                HostProbe::reportPoint(QStringLiteral("november 18"), chooser,
                                       QPointF(22 + 3 * 22 + 11, 55 + 2 * 20 + 10));
                HostProbe::report(QStringLiteral("calendar shown"));
            });
        } else if (popover && event->type() == QEvent::Hide) {
            HostProbe::report(QStringLiteral("calendar closed"));
        }
        return false;
    }

private:
    HostProbe& probe_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    HostProbe::pinFont();
    HostProbe probe;
    CalendarWatcher watcher(probe);
    EXCalendar::setNowForTesting(
        QDateTime(QDate(2026, 10, 21), QTime(15, 0), Qt::LocalTime).toUTC());
    BVMacCalendarChoosers::install();
    Owner owner;

    platform::Window window(QSizeF(320, 260));
    window.setWindowTitle(QStringLiteral("Brivanta due date"));
    window.setBackgroundColor(Qt::white);
    auto* field = new BVMacDateField(QRectF(20, 20, 200, 24));
    field->setBordered(true);
    field->setTarget(&owner);
    field->setAction(platform::action(&Owner::sent));
    window.contentView()->addSubview(field);

    probe.afterNextPaint(&window, [&] {
        HostProbe::reportCentre(QStringLiteral("due date"), field);
        HostProbe::reportPoint(QStringLiteral("due date bottom"), field,
                               QPointF(0, field->height()));
        HostProbe::report(QStringLiteral("ready"));
    });
    window.show();
    return app.exec();
}
