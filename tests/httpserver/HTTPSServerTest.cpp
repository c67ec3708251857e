// The HTTP server over TLS: a connection class that says it is secure serves HTTPS with a
// certificate made at test time; plain text sent to its port ends that connection only.
#include "HTTPServerTestSupport.h"
#include "TestCertificates.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

class SecureConnection : public NXHTTPConnection {
public:
    using NXHTTPConnection::NXHTTPConnection;
    static inline QByteArray identity;
    bool isSecureServer() override { return true; }
    QVariantList sslIdentityAndCertificates() override { return {identity}; }
};

class HTTPSServerTest : public HTTPServerFixture {
protected:
    void SetUp() override
    {
        HTTPServerFixture::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
            GTEST_SKIP() << "curl is not installed";
        SecureConnection::identity = authority.issue({QStringLiteral("localhost")}).identity();
        caFile = folder.filePath(QStringLiteral("ca.pem"));
        write(caFile, authority.certificatePEM());
        startServer(NXHTTPServer::connectionClass<SecureConnection>());
    }

    // curl's output, or a null array when it failed.
    QByteArray fetch(const QString& path)
    {
        QProcess process;
        process.start(QStringLiteral("curl"),
                      {QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("60"),
                       QStringLiteral("--cacert"), caFile,
                       QStringLiteral("https://localhost:%1%2").arg(port).arg(path)});
        if (!process.waitForFinished(90000) || process.exitCode() != 0) {
            ADD_FAILURE() << process.readAllStandardError().constData();
            return QByteArray();
        }
        return process.readAllStandardOutput();
    }

    testcert::Authority authority;
    QString caFile;
};

} // namespace

TEST_F(HTTPSServerTest, CurlFetchesOverTLSAndPlainTextEndsOnlyItsConnection)
{
    EXPECT_EQ(fetch(QStringLiteral("/a.txt")), QByteArray("alpha"));

    const int raw = connectLoopback(port);
    ASSERT_NE(raw, -1);
    ASSERT_TRUE(sendAll(raw, "GET /a.txt HTTP/1.1\r\nHost: localhost\r\n\r\n"));
    // The server answers no plain text: it closes this connection.
    EXPECT_FALSE(readUntilClosed(raw).contains("alpha"));
    ::close(raw);

    EXPECT_EQ(fetch(QStringLiteral("/sub/b.txt")), QByteArray("beta"));
}
