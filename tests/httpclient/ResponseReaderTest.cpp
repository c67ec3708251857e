// Reading a response from bytes: framing by length, chunks and close, what has no body, the
// bounds on heads and chunk lines, lengths that conflict, reuse of the connection and charsets.
#include "httpclient/NXHTTPResponseReader.h"

#include <gtest/gtest.h>

namespace {

// What one run of read() left behind. The state has no default because read() sets it as its last
// step before returning.
struct Read {
    NXHTTPResponseReader::State state;
    QByteArray body;
    // Sum of the bytes that feed() accepted. A call that returns a negative number adds nothing to
    // it.
    qsizetype used = 0;
};

// Feeds `bytes` in pieces of `piece` bytes (all at once for 0), then the close when asked.
Read read(NXHTTPResponseReader& reader, const QByteArray& bytes, qsizetype piece = 0,
          bool close = false)
{
    Read result;
    // A piece of 0 makes one step as long as the whole input, so the loop below runs once.
    // Otherwise the input is cut every `piece` bytes.
    const qsizetype step = piece == 0 ? std::max<qsizetype>(bytes.size(), 1) : piece;
    for (qsizetype offset = 0; offset < bytes.size(); offset += step) {
        // The last piece may be shorter than the step: 10 bytes in steps of 7 go in as 7 and then
        // 3.
        const qsizetype length = std::min(step, bytes.size() - offset);
        const qsizetype used = reader.feed(bytes.constData() + offset, length, &result.body);
        // A negative count is the reader's refusal of the input, so nothing more is fed to it.
        if (used < 0)
            break;
        // A count below the length offered means that the response ended inside this piece.
        // Feeding has to stop there, since going on with the next piece would skip the bytes that
        // were left unread.
        result.used += used;
        if (used < length)
            break;
    }
    // The close is reported even if feeding stopped early. For a body that runs to the close it is
    // the normal end, for one cut short it is the failure.
    if (close)
        reader.finishAtClose();
    // Taken after the close, because finishAtClose() can still turn an unfinished response into
    // Complete or Failed.
    result.state = reader.state();
    return result;
}

using State = NXHTTPResponseReader::State;

} // namespace

// Runs every row of the table three times with different cuts, so that a break can fall inside the
// status line, a field, a chunk size or a line ending without changing the outcome.
TEST(ResponseReader, FramingsGiveTheSameBodyWhateverThePieces)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        // Given to the reader's constructor for the answer to a HEAD request. Such an answer may
        // state a Content-Length of 5 and is still complete after its head, with no body to wait
        // for.
        bool head;
        // Whether the connection closes after the bytes. The "to close" row needs it to complete,
        // and the two "cut short" rows need it to fail.
        bool close;
        QByteArray body;
        State state;
    };
    // Three chunks of 5, 1 and 5 bytes give the 11 bytes of "hello world". The extension after the
    // first size and the trailer after the zero chunk must be consumed without reaching the body.
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                               "5;name=value\r\nhello\r\n1\r\n \r\n5\r\nworld\r\n0\r\n"
                               "Trailer: yes\r\n\r\n";
    const Case cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloNEXT", false, false, "hello",
         State::Complete},
        {"chunked", chunked, false, false, "hello world", State::Complete},
        {"to close", "HTTP/1.0 200 OK\r\n\r\nuntil the end", false, true, "until the end",
         State::Complete},
        {"head", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", true, false, "", State::Complete},
        {"204", "HTTP/1.1 204 No Content\r\n\r\n", false, false, "", State::Complete},
        {"304", "HTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\n", false, false, "",
         State::Complete},
        {"1xx skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         false, false, "ok", State::Complete},
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", false, false, "ok",
         State::Complete},
        {"length cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", false, true,
         "short", State::Failed},
        {"chunks cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", false,
         true, "hel", State::Failed},
    };
    for (const Case& c : cases) {
        // With pieces of 7 the first feed ends after "HTTP/1." and the second after "1 200 O", so
        // the version itself arrives in two parts.
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(7)}) {
            SCOPED_TRACE(std::string(c.what) + " in pieces of " + std::to_string(piece));
            // A reader holds the progress of one response, so each combination of row and piece
            // size starts with a new one.
            NXHTTPResponseReader reader(c.head);
            const Read result = read(reader, c.bytes, piece, c.close);
            EXPECT_EQ(result.state, c.state) << qPrintable(reader.errorText());
            EXPECT_EQ(result.body, c.body);
        }
    }
}

TEST(ResponseReader, TheNextResponseIsLeftUnread)
{
    NXHTTPResponseReader reader;
    const QByteArray bytes = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 200 OK\r\n";
    QByteArray body;
    // feed() must return the offset where the second response starts. The search begins at 5 to
    // pass over the "HTTP" at offset 0. The head takes 38 bytes and the body 2, so the expected
    // count is 40.
    EXPECT_EQ(reader.feed(bytes.constData(), bytes.size(), &body), bytes.indexOf("HTTP", 5));
    EXPECT_EQ(body, QByteArray("ok"));
}

TEST(ResponseReader, HeadFieldsStatusAndCookies)
{
    NXHTTPResponseReader reader;
    // The two X-Multi fields differ only in case and are joined with a comma. The cookies are kept
    // as a list instead: "b=2, c" contains a comma itself, so a joined value could not be split
    // again.
    read(reader, "HTTP/1.1 404 Not Found\r\nX-Multi: a\r\nx-multi: b\r\nX-Empty:\r\n"
                 "Set-Cookie: a=1; Path=/\r\nSet-Cookie: b=2, c\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(reader.isHeadComplete());
    const NXHTTPResponseReader::Head& head = reader.head();
    EXPECT_EQ(head.statusCode, 404);
    EXPECT_EQ(head.statusLine, QStringLiteral("HTTP/1.1 404 Not Found"));
    EXPECT_EQ(head.headers.value(QStringLiteral("X-Multi")), QStringLiteral("a, b"));
    EXPECT_EQ(head.headers.value(QStringLiteral("X-Empty")), QStringLiteral(""));
    EXPECT_EQ(head.setCookieValues,
              (QList<QByteArray>{"a=1; Path=/", "b=2, c"}));
    // A Content-Length of 0 completes the response as soon as the head ends, without a close.
    EXPECT_EQ(reader.state(), State::Complete);
}

TEST(ResponseReader, MalformedAndOversizedResponsesFail)
{
    QByteArray manyLines = "HTTP/1.1 200 OK\r\n";
    // The `<=` is deliberate: it writes one field more than MaximumHeaderLines.
    for (int i = 0; i <= NXHTTPResponseReader::MaximumHeaderLines; ++i)
        manyLines += "X-" + QByteArray::number(i) + ": v\r\n";
    // The value alone is as long as the whole head may be, so the status line and the field name
    // push the head over the bound.
    const QByteArray hugeHead = "HTTP/1.1 200 OK\r\nX-Big: "
                                + QByteArray(NXHTTPResponseReader::MaximumHeadBytes, 'a')
                                + "\r\n\r\n";
    // Read as a number this chunk size is simply 1. Only the length of the line is out of bounds,
    // which a reader that just skipped leading zeros would miss.
    const QByteArray longChunkLine = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                     + QByteArray(5000, '0') + "1\r\n";
    // The overflowing rows hold numbers beyond a signed 64-bit integer. In the last row "ab" fills
    // the chunk of 2 bytes, and the "c" stands where its line ending belongs.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"not http", "SSH-2.0-OpenSSH\r\n\r\n"},
        {"too many lines", manyLines},
        {"head too long", hugeHead},
        {"hex length", "HTTP/1.1 200 OK\r\nContent-Length: 0x10\r\n\r\n"},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n"},
        {"conflicting lengths", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n"},
        {"overflowing length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n"},
        {"length and chunks",
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"},
        {"overflowing chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                              "fffffffffffffffff\r\n"},
        {"long chunk line", longChunkLine},
        {"chunk longer than its size",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NXHTTPResponseReader reader;
        // The bytes go in at once and the close follows, so no row can end as merely unfinished.
        const Read result = read(reader, c.bytes, 0, true);
        EXPECT_EQ(result.state, State::Failed);
        EXPECT_FALSE(reader.errorText().isEmpty());
    }
}

TEST(ResponseReader, ConnectionReuse)
{
    const struct {
        const char* head;
        bool reusable;
        // The idle time the server allows, or -1 when there is none to apply. The rows that are
        // not reusable expect -1 even where a timeout was sent.
        double timeout;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n", true, -1},
        {"HTTP/1.1 200 OK\r\nConnection: close\r\n", false, -1},
        {"HTTP/1.1 200 OK\r\nKeep-Alive: timeout=15, max=100\r\n", true, 15},
        {"HTTP/1.1 200 OK\r\nKeep-Alive: timeout=15, max=5\r\n", false, -1},
        {"HTTP/1.1 200 OK\r\nKeep-Alive: timeout=15\r\n", false, -1},
        {"HTTP/1.0 200 OK\r\n", false, -1},
        {"HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\n", true, -1},
        {"HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nKeep-Alive: timeout=3, max=10\r\n", true, 3},
    };
    // HTTP/1.1 is reusable unless it says close, HTTP/1.0 only if it says keep-alive, in either
    // case of letters. A Keep-Alive field with a timeout also needs a large enough max: 100 and 10
    // pass, 5 or none does not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        NXHTTPResponseReader reader;
        // The rows stop before the blank line. This adds it, with a zero length so that the
        // response is complete without a body.
        read(reader, QByteArray(c.head) + "Content-Length: 0\r\n\r\n");
        ASSERT_TRUE(reader.isHeadComplete());
        const NXHTTPResponseReader::Reuse reuse = NXHTTPResponseReader::connectionReuse(
            reader.head());
        EXPECT_EQ(reuse.reusable, c.reusable);
        EXPECT_EQ(reuse.timeoutSeconds, c.timeout);
    }
}

TEST(ResponseReader, ContentTypeAndProgressLength)
{
    const struct {
        const char* value;
        const char* mime;
        // Null stands for no charset and is turned into an empty QByteArray for the comparison
        // below.
        const char* charset;
    } cases[] = {
        {"text/xml; charset=utf-8", "text/xml", "utf-8"},
        {"text/html;charset=\"ISO-8859-2\"; q=1", "text/html", "ISO-8859-2"},
        {"application/json", "application/json", nullptr},
        {"text/plain; format=flowed", "text/plain", nullptr},
        {" text/plain ", "text/plain", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        QString mime;
        QByteArray charset;
        // The type comes back without surrounding spaces. The charset comes back without its
        // quotes and without the parameters that follow it, so "; q=1" is dropped.
        NXHTTPResponseReader::parseMimeType(&mime, &charset, QString::fromLatin1(c.value));
        EXPECT_EQ(mime, QString::fromLatin1(c.mime));
        EXPECT_EQ(charset, c.charset ? QByteArray(c.charset) : QByteArray());
    }
    // This length follows the prefixes of C numbers: 0x10 is 16 and 010 is octal 8, while a
    // negative value becomes 0. The length that frames a body is stricter, as the malformed
    // responses above show: there 0x10 and -1 fail the response.
    EXPECT_EQ(NXHTTPResponseReader::contentLengthForProgress(QStringLiteral("0x10")), 16u);
    EXPECT_EQ(NXHTTPResponseReader::contentLengthForProgress(QStringLiteral("010")), 8u);
    EXPECT_EQ(NXHTTPResponseReader::contentLengthForProgress(QStringLiteral("1234")), 1234u);
    EXPECT_EQ(NXHTTPResponseReader::contentLengthForProgress(QStringLiteral("-5")), 0u);
}
