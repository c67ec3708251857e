// Replies downloaded to a file over a loopback server: plain and gzip bodies (decoded at the end
// or on receipt), the private temporary file, and a download resumed after a time-out.
#include "LoopbackHTTPServer.h"

#include "httpclient/NXDataCompressor.h"
#include "httpclient/NXHTTPRequest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Reply = LoopbackHTTPServer::Reply;
using Request = LoopbackHTTPServer::Request;

// A file that can't be opened gives the same empty array as an empty file. The sample body is not
// empty, so a missing destination still fails the comparison.
QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray sampleBody()
{
    QByteArray body;
    // The numbered lines make a lost, repeated or shifted stretch show up in a comparison. They
    // come to 18890 bytes, far more than the 4000 that the resume test lets through at first.
    for (int i = 0; i < 2000; ++i)
        body += "task " + QByteArray::number(i) + "\n";
    return body;
}

} // namespace

TEST(DownloadTest, RepliesLandInTheDestinationDecodedAndPrivate)
{
    QTemporaryDir directory;
    QTemporaryDir temporaries;
    // On Unix, Qt takes its temporary folder from TMPDIR. It is set before the first request, so
    // files created there land in a directory that the test can inspect at the end.
    qputenv("TMPDIR", QFile::encodeName(temporaries.path()));
    const QByteArray body = sampleBody();
    const QByteArray zipped = NXDataCompressor::compressData(body, nullptr).value_or(QByteArray());
    // The handler holds body and zipped by reference. Both are declared before the server and so
    // outlive it.
    auto server = LoopbackHTTPServer::start([&](const Request& request) {
        if (request.head.startsWith("GET /gzip"))
            return Reply{LoopbackHTTPServer::reply("200 OK", "Content-Encoding: gzip\r\n", zipped)};
        return Reply{LoopbackHTTPServer::reply("200 OK", "", body)};
    });
    struct Case {
        const char* name;
        QString path;
        bool inflateOnReceipt;
    };
    // Each name is also the name of the destination file, so the cases don't overwrite one
    // another. The permission check after the loop looks up "plain" again.
    const Case cases[] = {
        {"plain", QStringLiteral("/plain"), false},
        {"gzip decoded at the end", QStringLiteral("/gzip"), false},
        {"gzip decoded on receipt", QStringLiteral("/gzip"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString destination = directory.filePath(QString::fromLatin1(c.name));
        QFile existing(destination);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("an older file that the download replaces");
        existing.close();

        auto request = NXHTTPRequest::requestWithURL(QUrl(server->url(c.path)));
        request->setDownloadDestinationPath(destination);
        // The flag has the opposite sense to the case's field: waiting means decoding once the
        // whole body is there.
        request->setShouldWaitToInflateCompressedResponses(!c.inflateOnReceipt);
        request->startSynchronous();
        ASSERT_FALSE(request->error()) << request->error()->localizedDescription().toStdString();
        EXPECT_EQ(fileContents(destination), body);
        // With a destination set, the body goes to the file and is not also offered in memory.
        EXPECT_TRUE(request->responseData().isEmpty());
        EXPECT_TRUE(request->temporaryFileDownloadPath().isNull());
        EXPECT_TRUE(request->temporaryUncompressedDataDownloadPath().isNull());
    }
    // What the request wrote itself went through a file only this account could read.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(directory.filePath("plain")).constData(), &info), 0);
    // The mask keeps the permission bits, and 0600 is read and write for the owner alone. The
    // older file was created with the ordinary mode, commonly 0644, so this also shows that the
    // destination did not keep that mode.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(QDir(temporaries.path()).isEmpty());
}

TEST(DownloadTest, ATimedOutDownloadResumesWhereItStopped)
{
    const QByteArray body = sampleBody();
    const qsizetype cut = 4000;
    struct Case {
        const char* name;
        bool serverHonoursRange;
    };
    // When the range is ignored, a full 200 reply has to replace the partial data. Appending it
    // would give 4000 + 18890 = 22890 bytes and fail the comparison.
    for (const Case c : {Case{"range honoured", true}, Case{"range ignored", false}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir directory;
        auto server = LoopbackHTTPServer::start([&](const Request& request) {
            // A missing Range header marks the first try, so the handler needs no counter of its
            // own.
            const qsizetype at = request.head.indexOf("Range: bytes=");
            if (at < 0) {
                // The first answer stops part-way and the connection stays silent.
                QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n";
                // The head announces 18890 bytes and 4000 follow, so the client waits for the
                // other 14890 until its time-out.
                return Reply{head + body.left(cut)};
            }
            if (!c.serverHonoursRange)
                return Reply{LoopbackHTTPServer::reply("200 OK", "", body)};
            // 13 is the length of "Range: bytes=". From "4000-" the split yields 4000, the rest is
            // 14890 bytes, and the reply names the range 4000-18889/18890, whose last position is
            // inclusive.
            const qsizetype from = request.head.mid(at + 13).split('-').first().toLongLong();
            const QByteArray rest = body.mid(from);
            return Reply{LoopbackHTTPServer::reply(
                "206 Partial Content",
                "Content-Range: bytes " + QByteArray::number(from) + "-"
                    + QByteArray::number(body.size() - 1) + "/" + QByteArray::number(body.size())
                    + "\r\n",
                rest)};
        });
        const QString destination = directory.filePath(QStringLiteral("tasks.txt"));
        auto request = NXHTTPRequest::requestWithURL(QUrl(server->url()));
        request->setDownloadDestinationPath(destination);
        request->setAllowResumeForFileDownloads(true);
        request->setTimeOutSeconds(0.5);
        // One retry is enough: the first try stalls and the second one gets the remainder or the
        // whole body.
        request->setNumberOfTimesToRetryOnTimeout(1);
        request->startSynchronous();
        ASSERT_FALSE(request->error()) << request->error()->localizedDescription().toStdString();
        EXPECT_EQ(fileContents(destination), body);
        const auto requests = server->requests();
        // This must be fatal, because the next line reads the second element.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_TRUE(requests[1].head.contains("Range: bytes=" + QByteArray::number(cut) + "-"));
    }
}
