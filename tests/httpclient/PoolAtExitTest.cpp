// The end of a process that still has a kept-alive connection in the pool: the pool closes it
// while the I/O pool that closing needs still exists. Run in a child process, since what is
// tested happens after main returns.
#include "LoopbackHTTPServer.h"

#include "httpclient/NXHTTPRequest.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

std::shared_ptr<NXHTTPRequest> get(const QString& url)
{
    auto request = NXHTTPRequest::requestWithURL(QUrl(url));
    request->setUseCookiePersistence(false);
    request->setTimeOutSeconds(10);
    request->startSynchronous();
    return request;
}

} // namespace

// Run by the test below in a process of its own.
TEST(PoolAtExitTest, DISABLED_EndWithAnIdleConnectionInThePool)
{
    // The first request, to a port where nothing listens, makes the pool before any socket (and
    // so the I/O pool) exists: the order in which their statics go at exit.
    EXPECT_TRUE(get(QStringLiteral("http://127.0.0.1:1/"))->error());
    // The server stays to the end, so its connection is still open and idle in the pool then.
    static const auto* server
        = new std::shared_ptr<LoopbackHTTPServer>(LoopbackHTTPServer::start([](const auto&) {
              return LoopbackHTTPServer::Reply {LoopbackHTTPServer::reply("200 OK", "", "hi")};
          }));
    ASSERT_TRUE(*server);
    const auto request = get((*server)->url());
    ASSERT_FALSE(request->error());
}

TEST(PoolAtExitTest, AProcessEndsCleanlyWithAnIdleConnectionInThePool)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--gtest_also_run_disabled_tests"),
                        QStringLiteral("--gtest_filter=PoolAtExitTest.DISABLED_*")});
    child.start();
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
