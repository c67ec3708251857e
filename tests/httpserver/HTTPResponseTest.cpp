// The response objects over temporary files: data, synchronous and asynchronous files, the
// placeholder replacement, error and redirect replies.
#include "httpserver/NXHTTPAsyncFileResponse.h"
#include "httpserver/NXHTTPDataResponse.h"
#include "httpserver/NXHTTPDynamicFileResponse.h"
#include "httpserver/NXHTTPErrorResponse.h"
#include "httpserver/NXHTTPFileResponse.h"
#include "httpserver/NXHTTPRedirectResponse.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// Records the calls a response makes back.
class RecordingConnection : public NXHTTPResponseConnection {
public:
    // Updated under the mutex because a response may call from another thread while the test is in
    // waitFor, which then checks the count again.
    void responseHasAvailableData(NXHTTPResponse*) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++available;
        changed.notify_all();
    }
    void responseDidAbort(NXHTTPResponse*) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++aborts;
        changed.notify_all();
    }
    // The count is a running total, so a notification that came before the wait still satisfies
    // it. An abort also ends the wait with true; false means that ten seconds passed with neither.
    bool waitFor(int availableCount)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10),
                                [&] { return available >= availableCount || aborts > 0; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    int available = 0;
    int aborts = 0;
};

class HTTPResponseTest : public ::testing::Test {
protected:
    // The file is closed, and so flushed, before the caller gets the path. Writing an existing
    // name again replaces its contents.
    QString writeFile(const QString& name, const QByteArray& contents)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path;
    }

    // Reads an asynchronous response to its end the way the connection does.
    QByteArray readAll(NXHTTPResponse& response, uint64_t pieceLength)
    {
        QByteArray result;
        // A null piece means that the data is not ready yet and costs one notification: the first
        // null read waits for a total of 1, the second for 2.
        int expected = 0;
        // An abort must end the loop too, as an aborted response need not become done. The guard
        // stops endless empty pieces.
        for (int guard = 0; guard < 100000 && !response.isDone() && connection->aborts == 0;
             ++guard) {
            QByteArray piece = response.readDataOfLength(pieceLength);
            if (piece.isNull()) {
                EXPECT_TRUE(connection->waitFor(++expected));
                continue;
            }
            result += piece;
        }
        return result;
    }

    QTemporaryDir dir;
    std::shared_ptr<RecordingConnection> connection = std::make_shared<RecordingConnection>();
};

} // namespace

TEST_F(HTTPResponseTest, DataResponseHandsOutItsDataInPieces)
{
    NXHTTPDataResponse response("0123456789");
    EXPECT_EQ(response.contentLength(), 10u);
    EXPECT_EQ(response.readDataOfLength(4), "0123");
    EXPECT_EQ(response.readDataOfLength(4), "4567");
    EXPECT_FALSE(response.isDone());
    EXPECT_EQ(response.readDataOfLength(4), "89");
    EXPECT_TRUE(response.isDone());
    response.setOffset(0);
    EXPECT_EQ(response.readDataOfLength(100), "0123456789");
}

TEST_F(HTTPResponseTest, FileResponseReadsFromAnOffsetAndResolvesLinks)
{
    const QString path = writeFile(QStringLiteral("f.txt"), "abcdefghij");
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(path, link));
    auto response = NXHTTPFileResponse::create(link, connection);
    ASSERT_TRUE(response);
    // The temporary folder may itself be reached through a link, so the expected path is resolved
    // as well.
    EXPECT_EQ(response->filePath(), QFileInfo(path).canonicalFilePath());
    EXPECT_EQ(response->contentLength(), 10u);
    response->setOffset(6);
    EXPECT_EQ(response->readDataOfLength(100), "ghij");
    EXPECT_TRUE(response->isDone());
    EXPECT_FALSE(NXHTTPFileResponse::create(dir.filePath(QStringLiteral("missing")), connection));
    EXPECT_FALSE(NXHTTPFileResponse::create(QString(), connection));
}

TEST_F(HTTPResponseTest, FileResponseReadsEachPieceFromWhereTheOffsetWasLastSet)
{
    const QString path = writeFile(QStringLiteral("digits.txt"), "0123456789");
    struct Step {
        int64_t offset; // -1: no new offset, the read goes on from the last one
        uint64_t length;
        QByteArray expected;
    };
    // A read moves the offset on by what it returned: setting 2 and reading two bytes leaves it at
    // 4, so the next read gives "456789" though 100 were asked for. The last step gets the one
    // byte at 9 and leaves the response done.
    const Step steps[] = {
        {-1, 3, "012"}, {-1, 3, "345"}, {8, 1, "8"}, {2, 2, "23"}, {-1, 100, "456789"},
        {0, 10, "0123456789"}, {9, 5, "9"},
    };
    auto response = NXHTTPFileResponse::create(path, connection);
    ASSERT_TRUE(response);
    for (const Step& step : steps) {
        // -1 must not reach the cast, which would turn it into the largest 64-bit offset.
        if (step.offset >= 0)
            response->setOffset(uint64_t(step.offset));
        EXPECT_EQ(response->readDataOfLength(step.length), step.expected)
            << "offset " << step.offset << " length " << step.length;
    }
    EXPECT_TRUE(response->isDone());
    // The file read is the one found when the reply was made, though its path has since gone.
    auto early = NXHTTPFileResponse::create(path, connection);
    ASSERT_TRUE(early);
    // On POSIX systems this takes away only the name; a file that is already open can still be
    // read to its end.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(early->readDataOfLength(100), "0123456789");
    EXPECT_EQ(connection->aborts, 0);
    // A folder is no file to reply with.
    EXPECT_FALSE(NXHTTPFileResponse::create(dir.path(), connection));
}

TEST_F(HTTPResponseTest, FileThatShrinksEndsInReadEOFAndAnAbort)
{
    const QString path = writeFile(QStringLiteral("shrink.txt"), QByteArray(100, 'x'));
    auto response = NXHTTPFileResponse::create(path, connection);
    ASSERT_TRUE(response);
    // QFile::resize cuts the same file in place, so the response has promised 100 bytes and finds
    // 30. The first read hands those over; the next finds none with 70 still owed, which gives a
    // null piece and one abort.
    ASSERT_TRUE(QFile::resize(path, 30));
    EXPECT_EQ(response->readDataOfLength(64).size(), 30);
    EXPECT_TRUE(response->readDataOfLength(64).isNull());
    EXPECT_EQ(connection->aborts, 1);
    // Aborted: nothing more is read.
    EXPECT_TRUE(response->readDataOfLength(64).isNull());

    // The old connection already holds an abort, which would stop readAll before its first read.
    // This time 30 bytes shrink to 10.
    connection = std::make_shared<RecordingConnection>();
    auto async = NXHTTPAsyncFileResponse::create(path, connection);
    ASSERT_TRUE(QFile::resize(path, 10));
    EXPECT_EQ(readAll(*async, 64).size(), 10);
    EXPECT_EQ(connection->aborts, 1);
}

TEST_F(HTTPResponseTest, AsyncFileResponseStreamsTheFileFromAnOffset)
{
    // Running numbers make a lost or repeated piece show up in the comparison. They come to 23890
    // bytes, so at least 24 pieces follow offset 100.
    QByteArray contents;
    for (int i = 0; i < 5000; ++i)
        contents += QByteArray::number(i) + ',';
    const QString path = writeFile(QStringLiteral("big.txt"), contents);
    auto response = NXHTTPAsyncFileResponse::create(path, connection);
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->isAsynchronous());
    response->setOffset(100);
    EXPECT_EQ(readAll(*response, 1000), contents.mid(100));
    response->connectionDidClose();
    EXPECT_EQ(connection->aborts, 0);
}

TEST_F(HTTPResponseTest, AsyncFileThatCannotBeOpenedAbortsTheReply)
{
    const QString path = writeFile(QStringLiteral("locked.txt"), "secret");
    auto response = NXHTTPAsyncFileResponse::create(path, connection);
    ASSERT_TRUE(response);
    // create has succeeded because this response opens its file only at the first read. The abort
    // is checked without a wait, so it must be reported before that read returns.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(response->readDataOfLength(10).isNull());
    EXPECT_EQ(connection->aborts, 1);
}

TEST_F(HTTPResponseTest, DynamicFileReplacesKnownKeysWhileStreaming)
{
    struct Case {
        const char* name;
        QByteArray contents;
        uint64_t pieceLength;
        QByteArray expected;
    };
    const QVariantMap map{{QStringLiteral("NAME"), QStringLiteral("Ann")},
                          {QStringLiteral("K"), QStringLiteral("a much longer replacement")}};
    // Small piece lengths put the cut inside a placeholder: 14 bytes of "0123456789 %%NAME%% tail"
    // end in "%%N", and five of "abcd%%NAME%%" end after the first "%". Such a tail must be held
    // back until later bytes show whether it belongs to a known key.
    const Case cases[] = {
        {"key replaced", "Hello %%NAME%%!", 1000, "Hello Ann!"},
        {"missing key kept", "Hi %%WHO%% and %%NAME%%", 1000, "Hi %%WHO%% and Ann"},
        {"longer replacement", "[%%K%%][%%K%%]", 1000,
         "[a much longer replacement][a much longer replacement]"},
        {"split across reads", "0123456789 %%NAME%% tail", 14, "0123456789 Ann tail"},
        {"carried over a whole request", "ab%%NAME%%cd%%NAME%%", 4, "abAnncdAnn"},
        {"separator split at a read's end", "abcd%%NAME%%", 5, "abcdAnn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Notifications left over from the previous case would let the waits in readAll pass too
        // early.
        connection = std::make_shared<RecordingConnection>();
        const QString path = writeFile(QStringLiteral("dyn.txt"), c.contents);
        auto response = NXHTTPDynamicFileResponse::create(path, connection, QStringLiteral("%%"),
                                                          map);
        ASSERT_TRUE(response);
        EXPECT_TRUE(response->isChunked());
        // The length after replacement is not known in advance: "%%K%%" has 5 bytes and its value
        // 25. The reply is therefore chunked and reports 0.
        EXPECT_EQ(response->contentLength(), 0u);
        EXPECT_EQ(readAll(*response, c.pieceLength), c.expected);
        EXPECT_EQ(connection->aborts, 0);
        EXPECT_TRUE(response->isDone());
        response->connectionDidClose();
    }
}

TEST_F(HTTPResponseTest, ErrorAndRedirectRepliesAreEmpty)
{
    NXHTTPErrorResponse error(503);
    EXPECT_EQ(error.status(), 503);
    EXPECT_TRUE(error.isDone());
    EXPECT_EQ(error.contentLength(), 0u);
    NXHTTPRedirectResponse redirect(QStringLiteral("/elsewhere"));
    EXPECT_EQ(redirect.status(), 302);
    EXPECT_EQ(redirect.httpHeaders().value(QStringLiteral("Location")), QStringLiteral("/elsewhere"));
    EXPECT_EQ(redirect.contentLength(), 0u);
    EXPECT_TRUE(redirect.readDataOfLength(10).isNull());
}
