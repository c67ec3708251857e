// One Brivanta per user: later starts hand over and exit, a killed instance leaves nothing in
// the way, simultaneous starts end as one, and hostile peers cannot stop the instance.
#include "app/BVSingleInstance.h"

#include "EventLoop.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>
#include <vector>

namespace {

class SingleInstance : public ::testing::Test {
protected:
    // Starts a probe with the given arguments; it runs in `folder_` as its working folder.
    std::unique_ptr<QProcess> start(const QStringList& arguments, int waitMs = 0)
    {
        auto process = std::make_unique<QProcess>();
        process->setWorkingDirectory(folder_.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("tok-1"));
        if (waitMs > 0)
            environment.insert(QStringLiteral("BRIVANTA_PROBE_WAIT_MS"), QString::number(waitMs));
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(BRIVANTA_INSTANCE_PROBE),
                       QStringList {folder_.path()} + arguments);
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    // How long a probe may take to answer: five sanitised programs starting at once on a busy
    // machine can take well over ten seconds, and only a hang should fail the test.
    static constexpr int kPatience = 60000;

    // The probe's next line of output, without its newline; empty after kPatience.
    static QString nextLine(QProcess& process)
    {
        while (!process.canReadLine() && process.state() != QProcess::NotRunning)
            if (!process.waitForReadyRead(kPatience))
                break;
        return QString::fromUtf8(process.readLine()).trimmed();
    }

    // Finishes a probe that handed over or failed; answers its exit code (-1: still running).
    static int finish(QProcess& process)
    {
        if (!process.waitForFinished(kPatience))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    void quit(QProcess& primary)
    {
        auto later = start({QStringLiteral("quit")});
        EXPECT_EQ(nextLine(*later), QStringLiteral("handed"));
        EXPECT_EQ(finish(primary), 0);
    }

    QTemporaryDir folder_;
};

} // namespace

TEST_F(SingleInstance, ALaterStartHandsItsArgumentsToTheRunningOneAndExits)
{
    BVSingleInstance instance(folder_.path());
    ASSERT_EQ(instance.claim({}), BVSingleInstance::Role::Primary);
    std::vector<BVInstanceMessage> received;
    QObject::connect(
        &instance, &BVSingleInstance::messageReceived,
        [&received](const BVInstanceMessage& message) { received.push_back(message); });

    auto later = start({QStringLiteral("--new"), QStringLiteral("Bücher ☃")});
    ASSERT_TRUE(runEventLoopUntil([&] { return !received.empty(); }, 10000));
    EXPECT_EQ(nextLine(*later), QStringLiteral("handed"));
    EXPECT_EQ(finish(*later), 0);
    EXPECT_EQ(received.front().arguments,
              QStringList({QStringLiteral("--new"), QStringLiteral("Bücher ☃")}));
    EXPECT_EQ(received.front().workingFolder, folder_.path());
    EXPECT_EQ(received.front().activationToken, "tok-1");

    // Only the user may reach the socket.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_FALSE(QFileInfo(instance.socketPath()).permissions() & others);
}

TEST_F(SingleInstance, AKilledInstanceLeavesNothingInTheWay)
{
    auto first = start({});
    ASSERT_EQ(nextLine(*first), QStringLiteral("primary"));
    first->kill();
    first->waitForFinished();
    ASSERT_TRUE(QFileInfo::exists(folder_.filePath(QStringLiteral("brivanta.lock"))));

    auto next = start({});
    EXPECT_EQ(nextLine(*next), QStringLiteral("primary"));
    quit(*next);
}

TEST_F(SingleInstance, SimultaneousStartsEndAsOne)
{
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int index = 0; index < 5; ++index)
        starts.push_back(start({QString::number(index)}));
    QProcess* primary = nullptr;
    int handed = 0;
    for (auto& process : starts) {
        const QString line = nextLine(*process);
        if (line == QLatin1String("primary")) {
            EXPECT_EQ(primary, nullptr) << "two primaries";
            primary = process.get();
        } else {
            EXPECT_EQ(line, QStringLiteral("handed"));
            EXPECT_EQ(finish(*process), 0);
            ++handed;
        }
    }
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(handed, 4);
    for (int message = 0; message < 4; ++message)
        EXPECT_TRUE(nextLine(*primary).startsWith(QLatin1String("message ")));
    quit(*primary);
}

TEST_F(SingleInstance, HostilePeersAreDroppedAndTheInstanceKeepsServing)
{
    auto primary = start({});
    ASSERT_EQ(nextLine(*primary), QStringLiteral("primary"));
    const QString path = folder_.filePath(QStringLiteral("brivanta.socket"));

    QByteArray oversized("BRVI");
    oversized.append(4, '\0');
    qToBigEndian(quint32(64 * 1024 * 1024), oversized.data() + 4);
    for (const QByteArray& bytes : {QByteArray("GET / HTTP/1.1\r\n\r\n"), oversized}) {
        QLocalSocket peer;
        peer.connectToServer(path);
        ASSERT_TRUE(peer.waitForConnected(5000));
        peer.write(bytes);
        peer.waitForBytesWritten(5000);
        EXPECT_TRUE(peer.state() == QLocalSocket::UnconnectedState
                    || peer.waitForDisconnected(5000));
        EXPECT_EQ(peer.readAll(), QByteArray());
    }

    // A peer that connects and says nothing does not block the next start.
    QLocalSocket silent;
    silent.connectToServer(path);
    ASSERT_TRUE(silent.waitForConnected(5000));
    auto later = start({QStringLiteral("after")});
    EXPECT_EQ(nextLine(*later), QStringLiteral("handed"));
    EXPECT_TRUE(nextLine(*primary).startsWith(QLatin1String("message after ")));
    quit(*primary);
}

TEST_F(SingleInstance, ALiveInstanceThatDoesNotAnswerFailsTheStartClearly)
{
    // This process holds the lock and never listens.
    QLockFile lock(folder_.filePath(QStringLiteral("brivanta.lock")));
    ASSERT_TRUE(lock.tryLock(0));
    auto later = start({}, 300);
    EXPECT_EQ(nextLine(*later),
              QStringLiteral("failed: Brivanta is already running but does not answer."));
    EXPECT_EQ(finish(*later), 1);
}

TEST_F(SingleInstance, AnEarlierBuildSeesTheRunningInstanceAndTakesOverOnceItIsGone)
{
    // Earlier builds held the lock through Qt's lock file, which reads the owner the file names.
    auto primary = start({});
    ASSERT_EQ(nextLine(*primary), QStringLiteral("primary"));
    QLockFile earlier(folder_.filePath(QStringLiteral("brivanta.lock")));
    earlier.setStaleLockTime(0);
    EXPECT_FALSE(earlier.tryLock(0));
    EXPECT_EQ(earlier.error(), QLockFile::LockFailedError);

    primary->kill();
    primary->waitForFinished();
    EXPECT_TRUE(earlier.tryLock(0));
}

TEST_F(SingleInstance, ThePrimaryNamesItselfAloneInTheLockFileWhateverTheLastOwnerLeft)
{
    // The last owner's text, longer or shorter than the new one: what an earlier build reads
    // must be the new owner's three lines and nothing after them.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const QString lockPath = folder_.filePath(QStringLiteral("brivanta.lock"));
    for (const QByteArray& left :
         {QByteArray("4194304\nsome-much-longer-program-name\n") + QByteArray(300, 'h') + "\n",
          QByteArray("7\n"), QByteArray()}) {
        QFile file(lockPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(left);
        file.close();
        auto primary = start({});
        ASSERT_EQ(nextLine(*primary), QStringLiteral("primary"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray::number(primary->processId()) + "\n"
                                      + QFileInfo(QStringLiteral(BRIVANTA_INSTANCE_PROBE))
                                            .fileName()
                                            .toLocal8Bit()
                                      + "\n" + QByteArray(host) + "\n")
            << "left before: " << left.size() << " bytes";
        file.close();
        quit(*primary);
    }
}
