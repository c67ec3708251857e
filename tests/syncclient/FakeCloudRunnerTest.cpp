// The program that runs the fake cloud service for end-to-end tests: it hands out its URL and
// certificate authority, takes commands on its input, and serves the cloud client.
#include "syncclient/BVCloudClient.h"

#include "network/NXAsyncSocket.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The next line the program writes; empty when none comes.
QByteArray readLine(QProcess& process)
{
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(60000))
            return QByteArray();
    }
    return process.readLine().trimmed();
}

} // namespace

TEST(FakeCloudRunner, ServesTheClientUnderItsOwnAuthority)
{
    QTemporaryDir folder;
    const QString caFile = folder.filePath(QStringLiteral("ca.pem"));
    QProcess runner;
    runner.start(QStringLiteral(BRIVANTA_FAKE_CLOUD_SERVICE), {caFile});
    ASSERT_TRUE(runner.waitForStarted());
    const QByteArray url = readLine(runner);
    ASSERT_TRUE(url.startsWith("https://localhost:")) << url.constData();

    runner.write("user anna secret anna@example.org\nfault bv.devices.list not-ok\n"
                 "fault * unknown-fault\nbogus\n");
    EXPECT_EQ(readLine(runner), QByteArray("ok"));
    EXPECT_EQ(readLine(runner), QByteArray("ok"));
    EXPECT_EQ(readLine(runner), QByteArray("error"));
    EXPECT_EQ(readLine(runner), QByteArray("error"));

    ASSERT_TRUE(NXAsyncSocket::addTrustAnchorsFromFile(caFile));
    qputenv("BRIVANTA_CLOUD_URL", url);
    const auto client = BVCloudClient::createForService();
    ASSERT_TRUE(client);
    EXPECT_FALSE(client->bvUsersAuthenticate(QStringLiteral("anna"), QStringLiteral("secret"))
                     .isNull());
    EXPECT_TRUE(client->signOnTrustedClientNamed(QStringLiteral("Desk"), client->token(), 3));
    EXPECT_TRUE(client->beginSyncing());
    EXPECT_FALSE(client->bvDevicesList());

    runner.closeWriteChannel(); // the program ends when its input does
    EXPECT_TRUE(runner.waitForFinished(60000));
    EXPECT_EQ(runner.exitCode(), 0) << runner.readAllStandardError().constData();
}
