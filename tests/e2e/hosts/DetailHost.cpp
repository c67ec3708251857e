// Host program of the detail journey: a main window that opens a sheet over a form model with a
// field of every editor type; OK hands the same model to the plain info panel, and the first
// notes that arrive from there open the dark quick-entry panel. It prints what the model hears
// ("heard ...", dates as "yyyy-MM-dd HH:mm"), the keyboard's moves between the controls ("heard focus <tag>"), the X windows
// of the main window and the info panel ("window NAME ID") and the probe lines the test drives
// it by.
#include "e2e/HostProbe.h"
#include "overview/BVDetailController.h"
#include "platform/CheckBox.h"
#include "platform/Window.h"
#include "screens/BVMacDetail.h"
#include "screens/BVMacDetailPanel.h"
#include "screens/BVMacDetailSheet.h"
#include "values/EXCalendar.h"
#include "values/EXChoiceList.h"
#include "values/EXDateOnly.h"

#include <QApplication>
#include <QWindow>
#include <QTimer>

#include <utility>

namespace {

std::shared_ptr<EXChoiceList> choices(const QStringList& titles, qint64 first)
{
    auto list = std::make_shared<EXChoiceList>();
    for (qsizetype i = 0; i < titles.size(); ++i)
        list->addItemWithTitle(titles.at(i), QVariant::fromValue<qint64>(first + i));
    return list;
}

struct Field {
    QString label;
    int32_t type;
    QVariant value;
    std::shared_ptr<EXChoiceList> choices;
};

class Model : public BVDetailController {
public:
    std::function<void()> onOk;
    std::function<void(const QString&)> onNotes;

    QString title() override { return QStringLiteral("New Task"); }
    int64_t countSections() override { return fields.size(); }
    int64_t countFields(int64_t s) override { return fields.at(s).size(); }
    QString nameForField(int64_t f, int64_t s) override { return fields[s][f].label; }
    QVariant valueForField(int64_t f, int64_t s) override { return fields[s][f].value; }
    int32_t editorTypeForField(int64_t f, int64_t s) override { return fields[s][f].type; }
    std::shared_ptr<EXChoiceList> choiceSetForField(int64_t f, int64_t s) override
    {
        return fields[s][f].choices;
    }
    void valueChangedForField(int64_t f, int64_t s, const QVariant& value) override
    {
        fields[s][f].value = value;
        QString shown = value.toString();
        if (value.metaType().id() == QMetaType::Bool)
            shown = value.toBool() ? "YES" : "NO";
        else if (value.metaType().id() == QMetaType::QDateTime)
            shown = value.toDateTime().toLocalTime().toString("yyyy-MM-dd HH:mm");
        else if (value.metaType() == QMetaType::fromType<EXDateOnly>())
            shown = value.value<EXDateOnly>().description();
        HostProbe::heard(QStringLiteral("changed %1,%2 %3").arg(s).arg(f).arg(shown));
        // Each hook runs once.
        if (s == 0 && f == 1 && onNotes)
            std::exchange(onNotes, nullptr)(shown);
    }
    std::shared_ptr<QObject> createCustomControlForField(int64_t, int64_t, QRectF frame,
                                                         const QVariant&, bool,
                                                         const std::shared_ptr<EXChoiceList>&)
        override
    {
        auto box = std::make_shared<platform::CheckBox>(frame);
        box->setTitle(QStringLiteral("Custom"));
        return box;
    }
    QVariant valueOfCustomControl(QObject* control, int64_t, int64_t) override
    {
        return static_cast<platform::CheckBox*>(control)->state() == 1;
    }
    void didInvokeOkAction() override
    {
        HostProbe::heard(QStringLiteral("ok"));
        BVDetailController::didInvokeOkAction();
        if (onOk)
            std::exchange(onOk, nullptr)();
    }

    QList<QList<Field>> fields = {
        {{"Name", 1, QVariant(), nullptr},
         {"Notes", 2, "Bring the list", nullptr},
         {"Project", 3, qint64(20), choices({"Miscellaneous", "Garden", "Kitchen"}, 20)}},
        {{"Due", 4, QVariant(), nullptr},
         {"Remind at", 5, QVariant(), nullptr},
         {"Start", 9, QVariant(), nullptr},
         {"Alarm", 10, QVariant(), nullptr}},
        {{"Priority", 7, qint64(2), choices({"Critical", "High", "Normal", "Low"}, 0)},
         {"Flagged", 8, false, nullptr},
         {"Password", 6, QVariant(), nullptr},
         {"Custom", 11, QVariant(), nullptr}}};
};

// Writes "heard focus <tag>" each time the keyboard moves to another control of the window.
void watchFocus(platform::Window* window, QObject* owner)
{
    auto* timer = new QTimer(owner);
    auto last = std::make_shared<QPointer<platform::View>>();
    QObject::connect(timer, &QTimer::timeout, owner, [window, last] {
        platform::View* now = window->firstResponder();
        if (now == last->data())
            return;
        *last = now;
        if (now)
            HostProbe::heard(
                QStringLiteral("focus %1").arg(BVMacDetailForm::tagOfControl(now)));
    });
    timer->start(20);
}

void reportRow(const QString& name, BVMacDetail* detail, int64_t field, int64_t section)
{
    const BVMacDetailField* row = detail->fieldAtIndex(field, section);
    if (row && row->valueView())
        HostProbe::reportPoint(name, row->valueView(), QPointF(12, 10));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    HostProbe::pinFont();
    HostProbe probe;
    // Day words ("tom") count from Wednesday 21 October 2026, 15:00 in Berlin.
    EXCalendar::setNowForTesting(
        QDateTime(QDate(2026, 10, 21), QTime(15, 0), Qt::LocalTime).toUTC());

    platform::Window main(QSizeF(700, 600));
    main.setWindowTitle(QStringLiteral("Brivanta detail"));
    main.move(20, 20);
    auto model = std::make_shared<Model>();

    // The sheet that adds a task.
    auto* detail = new BVMacDetail(QRectF(0, 0, 480, 560));
    model->setDetail(detail);
    auto* sheet = new BVMacDetailSheet(QSizeF(480, 560), detail);
    detail->setOverviewController(nullptr);
    watchFocus(sheet, sheet);
    probe.afterNextPaint(sheet, [&] {
        reportRow(QStringLiteral("name"), detail, 0, 0);
        reportRow(QStringLiteral("project"), detail, 2, 0);
        reportRow(QStringLiteral("flagged"), detail, 1, 2);
        reportRow(QStringLiteral("due"), detail, 0, 1);
        HostProbe::report(QStringLiteral("ready"));
    });
    probe.afterNextPaint(&main, [&] {
        sheet->beginSheetModalForWindow(&main);
        detail->setController(model);
        detail->setDefaultFirstResponder();
        detail->enableValueChangedActions();
    });

    // OK: the same model in the info panel. The test's X server runs no window manager, so
    // when the sheet closes no window of ours is active until the test clicks one: the panel
    // must not hide for that.
    BVMacDetailPanel info(QSizeF(350, 460));
    info.setHidesOnDeactivate(false);
    model->onOk = [&] {
        auto* edit = new BVMacDetail(QRectF(0, 0, 350, 460));
        model->setDetail(edit);
        info.setDetail(edit);
        info.setContentView(edit);
        info.move(main.x() + 720, main.y());
        probe.afterNextPaint(&info, [&, edit] {
            reportRow(QStringLiteral("notes"), edit, 1, 0);
            HostProbe::reportPoint(QStringLiteral("main"), &main, QPointF(100, 500));
            HostProbe::report(QStringLiteral("window info %1").arg(info.winId()));
            HostProbe::report(QStringLiteral("window main %1").arg(main.winId()));
            HostProbe::report(QStringLiteral("info ready"));
        });
        info.show();
        edit->setController(model);
        edit->enableValueChangedActions();
    };

    // The notes arrived: the dark quick-entry panel over the main window.
    BVMacDetailPanel quickEntry(QSizeF(421, 285), true);
    quickEntry.setWantsButtonBar(true);
    quickEntry.setHidesOnDeactivate(false);
    model->onNotes = [&](const QString&) {
        auto* entry = new BVMacDetail(QRectF(0, 0, 421, 285));
        auto quick = std::make_shared<Model>();
        quick->fields = {{model->fields[0][0], model->fields[0][1], model->fields[0][2]}};
        static std::shared_ptr<Model> keep;
        keep = quick;
        quick->setDetail(entry);
        quickEntry.setDetail(entry);
        quickEntry.setContentView(entry);
        quickEntry.move(main.x() + 140, main.y() + 120);
        probe.afterNextPaint(&quickEntry,
                             [] { HostProbe::report(QStringLiteral("quick entry ready")); });
        quickEntry.show();
        entry->setController(quick);
        entry->enableValueChangedActions();
    };

    // "info active", "main active": the window that has the keyboard now.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &main, [&](QWindow* now) {
        if (now && now == info.windowHandle())
            HostProbe::report(QStringLiteral("info active"));
        else if (now && now == main.windowHandle())
            HostProbe::report(QStringLiteral("main active"));
    });

    main.show();
    return app.exec();
}
