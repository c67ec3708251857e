// The test peer: a second Brivanta database in its own process (the storage engine's state is
// process-wide) that serves the Wi-Fi sync service on loopback. Started with a folder, which
// becomes its home; prints "PORT <n>", then "CODE <n>" whenever a pairing shows its code, and
// answers each command line on standard input (see SyncWorld.h, plus "dump" and "quit") with its
// reply lines and "END".
#include "SyncWorld.h"

#include "core/QtHandOff.h"
#include "model/BVSchemaManager.h"
#include "restservice/EXRESTServiceManager.h"
#include "storage/EXPersistenceManager.h"
#include "syncserver/BVBrivantaService.h"
#include "syncserver/BVServerSyncManager.h"
#include "syncserver/BVServerSyncObserver.h"
#include "values/NXEnvironment.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cstdio>
#include <future>
#include <iostream>
#include <string>
#include <thread>

namespace {

void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// The pairing sheet: prints the code it is asked to show.
class CodeSheet : public BVServerSyncObserver {
public:
    void updateProgress(const QString&, const QString& description, bool) override
    {
        static const QRegularExpression code(QStringLiteral("\\b(\\d{4})\\b"));
        const auto match = code.match(description);
        if (match.hasMatch())
            say(QStringLiteral("CODE ") + match.captured(1));
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: brivanta_sync_test_peer FOLDER\n", stderr);
        return 2;
    }
    const QByteArray folder = argv[1];
    qputenv("HOME", folder);
    qputenv("XDG_DATA_HOME", folder + "/.local/share");
    qputenv("XDG_CONFIG_HOME", folder + "/.config");
    QCoreApplication application(argc, argv);
    NXEnvironment::setDesktop(true);
    // As in the application: every stored task also goes into the full-text index.
    EXPersistenceManager::setFullTextIndexingEnabled(true);
    int32_t base = BVSchemaManager::standardBaseFolder();
    if (!BVSchemaManager::openSchema(BVSchemaManager::schemaPathUsingBaseFolder(base), base)) {
        say(QStringLiteral("ERROR cannot open the database"));
        return 1;
    }
    std::shared_ptr<EXBroker> broker = BVSchemaManager::schemaBroker();
    BVServerSyncManager::setDeviceBroker(broker);
    BVServerSyncManager::setObserver(std::make_shared<CodeSheet>());
    auto service = std::make_shared<BVBrivantaService>();
    if (!EXRESTServiceManager::startService(service, 0, true)) {
        say(QStringLiteral("ERROR cannot listen"));
        return 1;
    }
    say(QStringLiteral("PORT %1").arg(service->listeningPort()));

    // Commands run on the main thread, one at a time, like a user's edits.
    std::thread reader([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString command = QString::fromStdString(line);
            bool quit = false;
            // Waited for through a promise, not a blocking Qt call, so that the thread checker
            // sees the command's end before this thread reads `quit` and takes the next line.
            std::promise<void> done;
            std::future<void> ended = done.get_future();
            platform::postThroughQt(&application, [&] {
                if (command == "quit") {
                    quit = true;
                } else if (command == "dump") {
                    for (const QString& each : syncworld::dump(*broker))
                        say(each);
                } else {
                    const QString error = syncworld::execute(*broker, command);
                    if (!error.isEmpty())
                        say(QStringLiteral("ERROR ") + error);
                }
                say(QStringLiteral("END"));
                done.set_value();
            });
            ended.wait();
            if (quit)
                break;
        }
        QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const int result = application.exec();
    reader.join();
    EXRESTServiceManager::stopAllServices();
    service.reset();
    BVServerSyncManager::setDeviceBroker(nullptr);
    BVServerSyncManager::setObserver(nullptr);
    broker.reset();
    BVSchemaManager::closeSchema();
    return result;
}
