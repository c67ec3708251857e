// fake_cloud_service: runs the fake cloud service for end-to-end tests. It writes the
// authority's certificate to the file named by its one argument, prints the service's URL on
// a line of its own, and then reads commands, one a line, until its input ends:
//   user <login> <password> <email>   adds an account
//   token <login>                     answers "ok <the account's token>"
//   device <login> <type> <primary 0|1> <synced 0|1> <name...>
//                                     adds a device to the account (synced now or never)
//   fault <method|*> <none|fewer-ids|zero-id|leave-ids-out|leave-previous-ids-out|
//                     leave-counts-out|not-ok|not-xml|no-reply|redirect|huge-reply|
//                     other-version>
// Each command is answered with "ok" or "error".
#include "FakeCloudServer.h"

#include "core/SerialQueue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <chrono>
#include <iostream>
#include <string>

namespace {

bool runCommand(FakeCloud& cloud, const QStringList& words)
{
    if (words.size() == 4 && words[0] == QLatin1String("user")) {
        cloud.addUser(words[1], words[2], words[3]);
        return true;
    }
    if (words.size() >= 6 && words[0] == QLatin1String("device")) {
        return cloud.addDevice(words[1], QStringList(words.mid(5)).join(u' '), words[2].toLongLong(),
                               words[3] == QLatin1String("1"),
                               words[4] == QLatin1String("1") ? QDateTime::currentDateTimeUtc()
                                                              : QDateTime())
            != 0;
    }
    if (words.size() == 3 && words[0] == QLatin1String("fault")) {
        static const QMap<QString, FakeCloud::Fault> faults {
            {QStringLiteral("none"), FakeCloud::Fault::None},
            {QStringLiteral("fewer-ids"), FakeCloud::Fault::FewerIds},
            {QStringLiteral("zero-id"), FakeCloud::Fault::ZeroId},
            {QStringLiteral("leave-ids-out"), FakeCloud::Fault::LeaveIdsOut},
            {QStringLiteral("leave-previous-ids-out"), FakeCloud::Fault::LeavePreviousIdsOut},
            {QStringLiteral("leave-counts-out"), FakeCloud::Fault::LeaveCountsOut},
            {QStringLiteral("redirect"), FakeCloud::Fault::Redirect},
            {QStringLiteral("huge-reply"), FakeCloud::Fault::HugeReply},
            {QStringLiteral("not-ok"), FakeCloud::Fault::NotOk},
            {QStringLiteral("not-xml"), FakeCloud::Fault::NotXml},
            {QStringLiteral("no-reply"), FakeCloud::Fault::NoReply},
            {QStringLiteral("other-version"), FakeCloud::Fault::OtherVersion},
        };
        if (!faults.contains(words[2]))
            return false;
        cloud.setFault(words[1] == QLatin1String("*") ? QString() : words[1], faults[words[2]]);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: fake_cloud_service <file for the CA certificate>\n";
        return 2;
    }
    FakeCloudServer server;
    QFile ca(QString::fromLocal8Bit(argv[1]));
    if (!ca.open(QIODevice::WriteOnly) || ca.write(server.authorityCertificate()) < 0) {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 1;
    }
    ca.close();
    if (!server.start()) {
        std::cerr << "cannot listen\n";
        return 1;
    }
    std::cout << server.url().toStdString() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList words = QString::fromStdString(line).split(u' ', Qt::SkipEmptyParts);
        if (words.size() == 2 && words[0] == QLatin1String("token")) {
            const QString token = server.cloud().tokenOf(words[1]);
            std::cout << (token.isNull() ? std::string("error")
                                         : "ok " + token.toStdString())
                      << std::endl;
            continue;
        }
        std::cout << (runCommand(server.cloud(), words) ? "ok" : "error") << std::endl;
    }
    server.stop();
    // Stopping only schedules each connection's close on its queue: let those run, so the
    // program ends with its sockets closed rather than held by blocks never run.
    platform::SerialQueue::waitUntilAllIdle(std::chrono::seconds(10));
    return 0;
}
