// Settles the single instance in the given folder as a start of Brivanta would, handing over its
// remaining arguments. Prints "primary" and then one line per message received ("message", the
// arguments joined by "|", the working folder, the token), "handed" or "failed: <why>".
// A primary exits when it receives a message whose first argument is "quit";
// BRIVANTA_PROBE_WAIT_MS bounds the wait for a running instance.
#include "app/BVSingleInstance.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments();
    if (arguments.size() < 2)
        return 2;
    BVSingleInstance instance(arguments.at(1));
    const BVInstanceMessage message {arguments.mid(2), QDir::currentPath(),
                                     qgetenv("XDG_ACTIVATION_TOKEN")};
    QString error;
    const int waitMs = qEnvironmentVariableIntValue("BRIVANTA_PROBE_WAIT_MS");
    switch (instance.claim(message, &error, waitMs > 0 ? waitMs : 5000)) {
    case BVSingleInstance::Role::HandedOver:
        std::printf("handed\n");
        return 0;
    case BVSingleInstance::Role::Failed:
        std::printf("failed: %s\n", qPrintable(error));
        return 1;
    case BVSingleInstance::Role::Primary:
        break;
    }
    QObject::connect(
        &instance, &BVSingleInstance::messageReceived, &application,
        [](const BVInstanceMessage& received) {
            std::printf("message %s %s %s\n", qPrintable(received.arguments.join(u'|')),
                        qPrintable(received.workingFolder), received.activationToken.constData());
            std::fflush(stdout);
            if (received.arguments.value(0) == QLatin1String("quit"))
                QCoreApplication::quit();
        });
    std::printf("primary\n");
    std::fflush(stdout);
    return application.exec();
}
