// Host program of the sheets journey: a tool's screen in a real window over a controller of the
// host's own. It asks a confirmation first; the answer opens a form in a sheet, and the sheet's
// closing opens another form in the info panel. It prints what the controller hears ("heard
// ..."), the X windows the test gives the keyboard to ("window NAME ID"), the frames of the main
// window and the panel ("frame NAME X Y W H") and when each step is on screen.
#include "e2e/HostProbe.h"
#include "overview/BVDetailController.h"
#include "overview/BVOverviewController.h"
#include "platform/Alert.h"
#include "platform/Window.h"
#include "screens/BVMacDetail.h"
#include "screens/BVMacDetailPanel.h"
#include "screens/BVMacDetailSheet.h"
#include "screens/BVMacPanelManager.h"
#include "screens/BVMacTabularOverview.h"

#include <QApplication>
#include <QTimer>

#include <utility>

namespace {

class Controller : public BVOverviewController {
public:
    std::function<void(int64_t, int64_t)> onAnswer;

    QString overviewTitle() override { return QStringLiteral("Groceries"); }
    void confirmationSheet(int64_t sheet, int64_t button) override
    {
        HostProbe::heard(QStringLiteral("confirmationSheet %1 %2").arg(sheet).arg(button));
        if (onAnswer)
            onAnswer(sheet, button);
    }
};

class Form : public BVDetailController {
public:
    explicit Form(QString title) : title_(std::move(title)) { }
    QString title() override { return title_; }
    int64_t countSections() override { return 1; }
    int64_t countFields(int64_t) override { return 2; }
    QString nameForField(int64_t f, int64_t) override { return f == 0 ? "Subject" : "Notes"; }
    QVariant valueForField(int64_t f, int64_t) override
    {
        return f == 0 ? QStringLiteral("Buy milk") : QStringLiteral("Two litres");
    }
    int32_t editorTypeForField(int64_t f, int64_t) override
    {
        return f == 0 ? BVEditorText : BVEditorMultiLineText;
    }
    void valueChangedForField(int64_t f, int64_t s, const QVariant& value) override
    {
        HostProbe::heard(QStringLiteral("changed %1,%2 %3").arg(s).arg(f).arg(value.toString()));
    }
    void didInvokeCancelAction() override
    {
        HostProbe::heard(QStringLiteral("cancel"));
        BVDetailController::didInvokeCancelAction();
    }

private:
    QString title_;
};

void reportFrame(const QString& name, const QWidget* window)
{
    const QRect frame = window->geometry();
    HostProbe::report(QStringLiteral("frame %1 %2 %3 %4 %5")
                          .arg(name)
                          .arg(frame.x())
                          .arg(frame.y())
                          .arg(frame.width())
                          .arg(frame.height()));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    HostProbe::pinFont();
    HostProbe probe;

    platform::Window main(QSizeF(800, 600));
    main.setWindowTitle(QStringLiteral("Brivanta sheets"));
    main.move(20, 20);
    BVMacPanelManager::setMainWindow(&main);
    auto* view = BVMacOverview::create<BVMacTabularOverview>(QRectF(0, 0, 800, 600));
    view->setAutoresizingMask(platform::View::AutoresizeFlexibleWidth
                              | platform::View::AutoresizeFlexibleHeight);
    main.contentView()->addSubview(view);
    auto controller = std::make_shared<Controller>();
    view->setController(controller);

    auto sheetForm = std::make_shared<Form>(QStringLiteral("Add Task"));
    auto infoForm = std::make_shared<Form>(QStringLiteral("Task Info"));

    // 3. The sheet ended: the info panel shows the other form.
    const auto openInfo = [&] {
        view->showDetailInfoWithController(infoForm);
        BVMacDetailPanel* panel = BVMacPanelManager::infoPanel();
        probe.afterNextPaint(panel, [&main, panel] {
            reportFrame(QStringLiteral("main"), &main);
            reportFrame(QStringLiteral("panel"), panel);
            HostProbe::report(QStringLiteral("panel ready"));
        });
    };

    // 2. The answer came: a form in a sheet over the window.
    bool answered = false;
    controller->onAnswer = [&](int64_t, int64_t) {
        if (std::exchange(answered, true))
            return;
        // Once the alert has gone.
        QTimer::singleShot(0, &main, [&] {
            view->showDetailWithController(sheetForm);
            BVMacDetailSheet* sheet = view->detailSheet();
            probe.afterNextPaint(sheet, [sheet] {
                HostProbe::report(QStringLiteral("window sheet %1").arg(sheet->winId()));
                HostProbe::report(QStringLiteral("sheet ready"));
            });
            // Hidden by Escape: the next step.
            auto* watch = new QTimer(sheet);
            QObject::connect(watch, &QTimer::timeout, sheet, [sheet, watch, &openInfo] {
                if (sheet->isVisible())
                    return;
                watch->stop();
                HostProbe::heard(QStringLiteral("sheet closed"));
                openInfo();
            });
            watch->start(20);
        });
    };

    // 1. A confirmation once the window shows.
    probe.afterNextPaint(&main, [&] {
        view->showConfirmationSheet(8, QStringLiteral("Delete all completed tasks?"),
                                    QStringLiteral("The completed tasks are deleted for good."),
                                    QStringLiteral("Delete"), QStringLiteral("Cancel"));
        auto* alert = main.findChild<platform::Alert*>();
        probe.afterNextPaint(alert, [alert] {
            HostProbe::report(QStringLiteral("window alert %1").arg(alert->winId()));
            HostProbe::report(QStringLiteral("confirmation ready"));
        });
    });

    main.show();
    return app.exec();
}
