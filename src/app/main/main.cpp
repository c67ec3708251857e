// Brivanta's entry point: settles the single instance before anything else, then runs the
// application delegate's start-up stages and the event loop.
#include "app/BVAfterFirstPaint.h"
#include "app/BVApplicationStyle.h"
#include "app/BVBrivantaApplicationDelegate.h"
#include "app/BVCommandLine.h"
#include "app/BVDesktopEntry.h"
#include "app/BVMacPreferencesWindowController.h"
#include "app/BVMacReminderManager.h"
#include "app/BVMacRepeatingTasksManager.h"
#include "app/BVMainWindow.h"
#include "app/BVSingleInstance.h"
#include "app/BVStartupFonts.h"
#include "app/BVStartupImages.h"
#include "app/BVStartupHeap.h"
#include "app/BVStatusAreaIcon.h"
#include "app/BVTerminationSignals.h"
#include "core/Log.h"
#include "core/LogLevel.h"
#include "core/ThreadHeap.h"
#include "httpclient/NXRequestThread.h"
#include "platform/Image.h"
#include "platform/SessionBusStart.h"
#include "platform/StartupNotification.h"
#include "storage/NXSessionFactory.h"
#include "values/EXICU.h"
#include "values/EXLocalizable.h"
#ifdef BRIVANTA_TEST_PROBE
#include "app/main/BVTestProbe.h"
#else
#include "app/main/BVTestProbeOff.h"
#endif

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScopeGuard>
#include <QThread>

#include <condition_variable>
#include <cstdio>
#include <latch>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace {

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

// Qt's own messages go to standard error only, never to the system journal: their text is not
// ours to vouch for. Its debug and information messages only when trace was asked for.
void qtMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if ((type == QtDebugMsg || type == QtInfoMsg)
        && platform::verbosity() != platform::LogLevel::Trace)
        return;
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
}

// "--verbose" asks for every line of the log on standard error; answers the other arguments.
QStringList takeVerbose(QStringList arguments)
{
    if (arguments.removeAll(QStringLiteral("--verbose")) > 0)
        platform::setVerbosity(platform::LogLevel::Trace);
    return arguments;
}

// Set once the start has put the environment back, which threads started before may then read;
// a start that ends before that stops their wait instead.
class EnvironmentSettled {
public:
    void set()
    {
        {
            const std::lock_guard lock(mutex_);
            settled_ = true;
        }
        changed_.notify_all();
    }

    // True once set, false when `stop` was asked first.
    bool wait(std::stop_token stop)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait(lock, stop, [this] { return settled_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool settled_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    // Qt takes the first thread that asks for its thread data as the main one, and the start's
    // threads below make Qt objects before QApplication: this thread asks first.
    QThread::currentThread();
    BVTestProbe::mark("main");
    // Ends after every other object of main's: their ends may hand the HTTP client's thread a
    // cancellation, and the process must not end (and destroy what that work uses) under it.
    const auto settleRequests
        = qScopeGuard([] { NXRequestThread::settle(std::chrono::seconds(2)); });
    // Answered before Qt starts: no display, lock, socket or database is touched.
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    const BVCommandLine commandLine = BVCommandLine::parse(words);
    switch (commandLine.action()) {
    case BVCommandLine::Action::Help:
        print(stdout, BVCommandLine::usage());
        return 0;
    case BVCommandLine::Action::Version:
        print(stdout, BVCommandLine::versionLine());
        return 0;
    case BVCommandLine::Action::UnknownOption:
        print(stderr, commandLine.errorLine());
        print(stderr, BVCommandLine::usage());
        return BVCommandLine::UsageExitCode;
    case BVCommandLine::Action::Run:
        break;
    }
    // Writes the environment, so before any other thread starts.
    platform::SessionBusStart::begin();
    BVStartupHeap::begin();
    // Read meanwhile, then Qt's font database while the window is built.
    BVStartupFonts fontConfiguration;
    // The text table (a resource, there before Qt starts), read meanwhile: the schema's
    // descriptors, made when the database opens ahead of the window, are its first readers, and
    // a thread started any later is still parsing it when they ask. First on that thread, ICU's
    // default locale for dates (its first use loads ICU's data), taken up once Qt is started;
    // last, once the environment is put back (below), the locale's date data, ready by the time
    // the sidebar counts today's tasks and the Today list writes its date.
    std::latch timeLocaleAdopted(1);
    EnvironmentSettled environmentSettled;
    const std::jthread texts([&timeLocaleAdopted, &environmentSettled](std::stop_token stop) {
        platform::ThreadHeap::reserve();
        EXICU::adoptTimeLocaleOfEnvironment();
        timeLocaleAdopted.count_down();
        EXLocalizable::localize(QString());
        if (environmentSettled.wait(stop))
            EXICU::loadLocaleData();
    });
    qInstallMessageHandler(qtMessage);
    const platform::LaunchTokens launch = platform::LaunchTokens::fromEnvironment();
    QApplication application(argc, argv);
    // Runs by the time the first session-bus connection (below, or at the window's first show)
    // asks it: the main thread then no longer waits for the thread to start.
    platform::SessionBusStart::startQtsThread();
    timeLocaleAdopted.wait();
    const QStringList arguments = takeVerbose(application.arguments().mid(1));
    BVTestProbe::mark("application");
    QApplication::setApplicationName(QStringLiteral("Brivanta"));
    QApplication::setOrganizationName(QStringLiteral("Brivanta"));
    QApplication::setDesktopFileName(QStringLiteral("brivanta"));
    // Closing the main window decides itself whether Brivanta goes on running.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(new BVApplicationStyle());

    BVSingleInstance instance;
    const BVInstanceMessage handover {arguments, QDir::currentPath(),
                                      launch.forPlatform(QGuiApplication::platformName())};
    QString error;
    switch (instance.claim(handover, &error)) {
    case BVSingleInstance::Role::HandedOver:
        return 0;
    case BVSingleInstance::Role::Failed:
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    case BVSingleInstance::Role::Primary:
        break;
    }
    BVTestProbe::mark("single-instance");
    // Before the threads below start: it puts the environment back.
    platform::SessionBusStart::settle();
    environmentSettled.set();
    fontConfiguration.readApplicationFonts();
    // Rendered on a pool thread while the window is built (the window renders the first ones).
    platform::Image::preload(BVStartupImages::firstPicture());
    platform::openSystemLog();
    QString desktopError;
    if (BVDesktopEntry::install(QCoreApplication::applicationFilePath(), &desktopError)
        == BVDesktopEntry::Outcome::Failed)
        platform::log(QStringLiteral("WARNING: ") + desktopError);

    // In the start heap's room, faulted in by now: the pages the start's reading threads read
    // then cost them no faults. Not before the start's first allocations, which would then
    // land further in the room than its faulting-in has come.
    NXSessionFactory::reservePageCache();
    // Before the window is built: the lists and counts it shows are then read while it is.
    BVBrivantaApplicationDelegate::openDatabaseAhead();
    BVBrivantaApplicationDelegate delegate;
    // Made once the window shows its first picture (below): asking whether the desktop has a
    // status area goes over the session bus, whose connection (or, without one, the attempt to
    // start one) would hold the first picture back.
    std::unique_ptr<BVStatusAreaIcon> statusArea;
    delegate.seams().hasStatusArea = [&statusArea] { return statusArea && statusArea->isShown(); };
    // Made on the first Preferences command and reused afterwards.
    std::unique_ptr<BVMacPreferencesWindowController> preferences;
    delegate.seams().showPreferences = [&delegate, &preferences] {
        if (!preferences) {
            preferences = std::make_unique<BVMacPreferencesWindowController>(&delegate);
            // The recorder drives the hot key through the delegate's steps, as made then.
            auto& seams = delegate.seams();
            preferences->setHotKeyService({
                [&seams] {
                    if (seams.unregisterHotKey)
                        seams.unregisterHotKey();
                },
                [&seams](uint16_t keyCode, uint64_t modifierFlags) {
                    if (seams.setHotKeyCombo)
                        seams.setHotKeyCombo(keyCode, modifierFlags);
                },
                [&seams] {
                    if (seams.registerHotKey)
                        seams.registerHotKey();
                },
            });
        }
        preferences->showWindow();
    };
    BVTestProbe* probe = BVTestProbe::createIfRequested(&delegate, &application);
    BVTestProbe::mark("window-built");
    fontConfiguration.finish();

    // Tests shorten the roll-over and reminder intervals (seconds) to see them at work.
    bool intervalSet = false;
    const double interval = qEnvironmentVariable("BRIVANTA_TIMER_INTERVAL").toDouble(&intervalSet);
    if (intervalSet && interval > 0) {
        BVMacRepeatingTasksManager::setTimeInterval(interval);
        BVMacReminderManager::setTimeInterval(interval);
    }

    if (!delegate.awakeFromNib(&error)) {
        QMessageBox box(QMessageBox::Critical,
                        EXLocalizable::localize(QStringLiteral("DatabaseErrorTitle")), error,
                        QMessageBox::Ok);
        box.setObjectName(QStringLiteral("databaseError"));
        box.exec();
        return 2;
    }

    BVTestProbe::mark("database-tools-sidebar");
    BVTerminationSignals termination;
    QObject::connect(&termination, &BVTerminationSignals::terminationRequested, &delegate,
                     [&delegate] { delegate.terminate(0); });
    // Logging out: the session asks the application to save its state before it ends it.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &delegate,
                     [&delegate] { delegate.terminate(0); });
    QObject::connect(&instance, &BVSingleInstance::messageReceived, &delegate,
                     [&delegate, probe](const BVInstanceMessage& message) {
                         for (const QString& argument : message.arguments)
                             if (probe && probe->handleArgument(argument))
                                 return;
                         // Starting Brivanta again shows its window, unless it asks for
                         // something else (quick entry, a link, text); either way that ends the
                         // launch's feedback on the desktop.
                         platform::completeLaunch(
                             delegate.window(), message.activationToken, [&delegate, &message] {
                                 delegate.handleArguments(message.arguments, true);
                             });
                     });

    delegate.applicationDidFinishLaunching();
    delegate.handleArguments(arguments, false);
    BVTestProbe::mark("launched");
    // Once the window shows its first picture: the heap as usual again; the status area's icon, the
    // window's icon (rendered from SVG at four sizes for the window manager) and asking the desktop
    // about link handlers (two shell scripts) are not needed for it.
    BVAfterFirstPaint::schedule(delegate.window(), [&application, &delegate, &statusArea] {
        BVStartupHeap::end();
        statusArea = std::make_unique<BVStatusAreaIcon>(
            [&delegate] { delegate.applicationShouldHandleReopen(false); },
            [&delegate] { delegate.terminate(0); });
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/brivanta/desktop/brivanta.svg")));
        BVDesktopEntry::claimLinkScheme(&application);
    });
    return application.exec();
}
