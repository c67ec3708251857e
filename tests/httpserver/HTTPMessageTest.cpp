// Request heads parsed line by line and response heads serialised without split fields.
#include "httpserver/NXHTTPMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

TEST(HTTPMessageTest, RequestHeadIsParsedLineByLine)
{
    // Each line goes in as its own call. A call's result tells only whether the bytes were
    // acceptable; whether the head is finished is a separate question, answered by
    // isHeaderComplete().
    auto request = NXHTTPMessage::emptyRequest();
    for (const char* line : {"POST /a/b?c=1 HTTP/1.1\r\n", "Host: example\r\n",
                             "content-length: 3\r\n", "X-Twice: one\r\n", "X-Twice: two\r\n"}) {
        EXPECT_TRUE(request->appendData(line));
        EXPECT_FALSE(request->isHeaderComplete());
        // The request line was accepted in the first pass, yet its target still reads as null: a
        // caller cannot use the target until the empty line has ended the head.
        EXPECT_TRUE(request->url().isNull());
    }
    EXPECT_TRUE(request->appendData("\r\n"));
    ASSERT_TRUE(request->isHeaderComplete());
    EXPECT_EQ(request->method(), QStringLiteral("POST"));
    EXPECT_EQ(request->url(), QStringLiteral("/a/b?c=1"));
    EXPECT_EQ(request->version(), NXHTTPMessage::version1_1());
    EXPECT_EQ(request->headerField(QStringLiteral("Content-Length")), QStringLiteral("3"));
    // The look-up ignores case and, for a repeated field, returns the first value that arrived.
    // headerFieldValues() is the call that gives both values, in the order they were sent.
    EXPECT_EQ(request->headerField(QStringLiteral("X-TWICE")), QStringLiteral("one"));
    EXPECT_EQ(request->headerFieldValues("x-twice"), (QList<QByteArray>{"one", "two"}));
    // An absent field reads as a null string, so callers can tell it from a field that was sent
    // with an empty value.
    EXPECT_TRUE(request->headerField(QStringLiteral("Absent")).isNull());
}

TEST(HTTPMessageTest, VersionsAndRefusedHeads)
{
    struct Case {
        QByteArray head;
        bool ok;
        // Left null for refused heads, because the version is compared only where the head is
        // accepted.
        const char* version;
    };
    const Case cases[] = {
        {"GET / HTTP/2.0\r\n\r\n", true, "HTTP/2.0"},
        {"GET / HTTP/1.0\r\n\r\n", true, "HTTP/1.0"},
        {"GET / HTTP/1.1\r\nEmpty:\r\n\r\n", true, "HTTP/1.1"},
        {"GET / HTTP/1.1\r\nNo colon here\r\n\r\n", false, nullptr},
        {"GET /\x01 HTTP/1.1\r\n\r\n", false, nullptr},
        {"garbage\r\n", false, nullptr},
        {"GET / HTTP/1.1\r\nBad Name: x\r\n\r\n", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head.toStdString());
        auto request = NXHTTPMessage::emptyRequest();
        bool ok = true;
        // Splitting at LF strips it, so it is added back to each piece. "GET / HTTP/2.0\r\n\r\n"
        // splits into the request line, a lone CR and an empty tail; the tail is skipped and two
        // calls remain. Once a line is refused, the && keeps the later ones from being fed, so the
        // check below makes the first call after the refusal.
        for (const QByteArray& line : c.head.split('\n')) {
            if (!line.isEmpty())
                ok = ok && request->appendData(line + '\n');
        }
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_TRUE(request->isHeaderComplete());
            EXPECT_EQ(request->version(), QString::fromLatin1(c.version));
        } else {
            EXPECT_FALSE(request->appendData("\r\n")); // stays refused
        }
    }
}

TEST(HTTPMessageTest, MethodTargetAndVersionReadBackAsSent)
{
    struct Case {
        const char* method;
        const char* target;
        const char* version;
    };
    // Common methods and versions as well as rarer ones, which no shared text covers.
    const Case cases[] = {
        {"GET", "/", "HTTP/1.1"},           {"HEAD", "/a", "HTTP/1.0"},
        {"POST", "/p?x=1", "HTTP/1.1"},     {"PUT", "/u", "HTTP/1.1"},
        {"DELETE", "/d", "HTTP/1.1"},       {"OPTIONS", "*", "HTTP/1.1"},
        {"PATCH", "/p", "HTTP/1.1"},        {"PROPFIND", "/d%20x", "HTTP/1.1"},
        {"MKCOL", "/caf\xC3\xA9", "HTTP/2.0"}, {"GET", "/", "HTTP/0.9"},
        // Targets beyond ASCII right after the slash and at their end.
        {"GET", "/\xC3\xA9", "HTTP/1.1"},   {"GET", "/a/\xE2\x82\xAC", "HTTP/1.1"},
    };
    for (const Case& c : cases) {
        // These bytes serve twice: they are fed to the parser, and they are the expected start of
        // what the built request serialises to.
        const QByteArray requestLine = QByteArray(c.method) + ' ' + c.target + ' ' + c.version;
        SCOPED_TRACE(requestLine.toStdString());
        auto parsed = NXHTTPMessage::emptyRequest();
        ASSERT_TRUE(parsed->appendData(requestLine + "\r\n"));
        ASSERT_TRUE(parsed->appendData("\r\n"));
        ASSERT_TRUE(parsed->isHeaderComplete());
        // The built request takes decoded text, so it has to encode the target back to UTF-8.
        // "/caf\xC3\xA9" goes in as 5 characters and must come out as 6 bytes.
        auto built = NXHTTPMessage::request(QString::fromLatin1(c.method),
                                            QString::fromUtf8(c.target),
                                            QString::fromLatin1(c.version));
        for (const NXHTTPMessage* message : {parsed.get(), built.get()}) {
            EXPECT_EQ(message->method(), QString::fromLatin1(c.method));
            EXPECT_EQ(message->url(), QString::fromUtf8(c.target));
            EXPECT_EQ(message->version(), QString::fromLatin1(c.version));
        }
        // A request without fields is its request line followed directly by the empty line, hence
        // the two CRLFs in a row.
        EXPECT_EQ(built->messageData(), requestLine + "\r\n\r\n");
    }
    // A target whose bytes are not UTF-8 reads as the UTF-8 decoder reads it.
    auto parsed = NXHTTPMessage::emptyRequest();
    ASSERT_TRUE(parsed->appendData("GET /x\xFF\xFEy HTTP/1.1\r\n\r\n"));
    // The bytes 0xFF and 0xFE never occur in UTF-8. The expected text comes from Qt's own decoder,
    // so the test asks for the same result as fromUtf8() without fixing here what the replacement
    // looks like.
    EXPECT_EQ(parsed->url(), QString::fromUtf8("/x\xFF\xFEy"));
}

TEST(HTTPMessageTest, TargetsOfRequestsInTurnReadBackAsSent)
{
    // One thread's requests one after another: each target is its own, however much it shares
    // with the one before (its size, a prefix, the characters its bytes widen to).
    const QByteArray targets[] = {
        "/hello", "/hello", "/hellp", "/hell", "/hello", "/hello/",
        // Two bytes of UTF-8 for one character, then one byte that is not UTF-8 but widens
        // to that same character.
        "/\xC3\xA9", "/\xE9", "/\xC3\xA9",
        // Longer than any target worth keeping, twice.
        "/" + QByteArray(300, 'a'), "/" + QByteArray(300, 'a'), "/" + QByteArray(299, 'a') + 'b',
        "*", "/hello",
    };
    // The order of the list matters, since each target is checked against what the one before may
    // have left behind. "/hellp" has the size of "/hello" but another last byte, and "/hell" is a
    // prefix of it. "/\xE9" widens to the character that "/\xC3\xA9" decodes to, so a comparison
    // of the widened text alone would wrongly give back the earlier string.
    for (const QByteArray& target : targets) {
        // Shortened because some targets are 301 bytes long and would flood the failure message.
        SCOPED_TRACE(target.left(40).toStdString());
        auto request = NXHTTPMessage::emptyRequest();
        ASSERT_TRUE(request->appendData("GET " + target + " HTTP/1.1\r\n\r\n"));
        ASSERT_TRUE(request->isHeaderComplete());
        // A copy that is changed below. QString shares its data between copies, so the append has
        // to detach and leave any text held elsewhere alone.
        QString url = request->url();
        EXPECT_EQ(url, QString::fromUtf8(target));
        // A caller changing its text changes no later request's.
        url.append(QLatin1Char('!'));
        // Giving the request back, rather than letting it be destroyed, lets a later
        // emptyRequest() be made from it. Leftovers of this target would then show up in the next
        // pass.
        NXHTTPMessage::recycle(std::move(request));
    }
}

TEST(HTTPMessageTest, HeadOfOneHundredLongLinesParses)
{
    // The parser itself refuses no long head: the connection bounds heads before they reach it.
    auto request = NXHTTPMessage::emptyRequest();
    ASSERT_TRUE(request->appendData("GET / HTTP/1.1\r\n"));
    // "X-Long: " takes 8 bytes and the CRLF 2, so the value is cut by 10 to make the whole line
    // exactly 8190 bytes.
    const QByteArray line = "X-Long: " + QByteArray(8190 - 10, 'v') + "\r\n";
    // With the request line already fed, 99 fields bring the head to one hundred lines before the
    // empty one, about 810 KB of field text in all.
    for (int i = 0; i < 99; ++i)
        ASSERT_TRUE(request->appendData(line)) << i;
    ASSERT_TRUE(request->appendData("\r\n"));
    EXPECT_TRUE(request->isHeaderComplete());
}

TEST(HTTPMessageTest, ResponseSerialisesWithoutSplitFields)
{
    auto response = NXHTTPMessage::response(404, QString(), NXHTTPMessage::version1_1());
    EXPECT_TRUE(response->setHeaderField(QStringLiteral("Content-Length"), QStringLiteral("0")));
    // Setting a field again under another case replaces the value and keeps the spelling of the
    // first call, which is why a single "Content-Length: 1" is expected below.
    EXPECT_TRUE(response->setHeaderField(QStringLiteral("content-length"), QStringLiteral("1")));
    // A line break in a name or value would let it start a header line of its own, so such text is
    // refused outright rather than escaped. An empty name and a name with a colon are refused as
    // well. The value with a NUL is given its length, 3, since a plain literal would end at the
    // NUL.
    for (const auto& [name, value] : std::initializer_list<std::pair<QByteArray, QByteArray>>{
             {"X-Split", "a\r\nSet-Cookie: evil"}, {"X-Lf", "a\nb"}, {"X-Nul", QByteArray("a\0b", 3)},
             {"X-Bad\r\nName", "v"}, {"", "v"}, {"Colon:", "v"}}) {
        EXPECT_FALSE(response->setHeaderField(name, value)) << name.toStdString();
    }
    response->setBody("!");
    // The refused fields leave no trace in the output: a failed setHeaderField() must not have
    // written part of its line.
    EXPECT_EQ(response->messageData(), QByteArray("HTTP/1.1 404 Not Found\r\n"
                                                  "Content-Length: 1\r\n\r\n!"));
    // A null reason asks for the standard phrase of the status code.
    EXPECT_EQ(NXHTTPMessage::response(505, QString(), NXHTTPMessage::version1_1())->messageData(),
              QByteArray("HTTP/1.1 505 HTTP Version Not Supported\r\n\r\n"));
    // There is no phrase for 299, so the reason stays empty, but the space after the code is still
    // written because the status line's format calls for it.
    EXPECT_EQ(NXHTTPMessage::response(299, QString(), NXHTTPMessage::version1_1())->messageData(),
              QByteArray("HTTP/1.1 299 \r\n\r\n"));
}

TEST(HTTPMessageTest, FieldsReadTheSameWhicheverWayTheHeadArrives)
{
    struct Case {
        const char* name;
        QByteArray head;
        QList<QPair<QString, QString>> fields;
    };
    // The head and the expected list are built side by side, so field i reads "Fi: vi" in both.
    QByteArray many = "GET /many HTTP/1.1\r\n";
    QList<QPair<QString, QString>> manyFields;
    for (int i = 0; i < 30; ++i) {
        many += "F" + QByteArray::number(i) + ": v" + QByteArray::number(i) + "\r\n";
        manyFields.append({QStringLiteral("F%1").arg(i), QStringLiteral("v%1").arg(i)});
    }
    many += "\r\n";
    const Case cases[] = {
        {"plain", "GET /p?q=1 HTTP/1.1\r\nHost: h\r\nAccept: */*\r\n\r\n",
         {{"Host", "h"}, {"Accept", "*/*"}}},
        {"empty and repeated", "GET /e HTTP/1.1\r\nEmpty:\r\nX: 1\r\nx: 2\r\n\r\n",
         {{"Empty", ""}, {"X", "1"}, {"x", "2"}}},
        {"folded value", "GET /f HTTP/1.1\r\nX-Fold: a\r\n b\r\nY: c\r\n\r\n",
         {{"X-Fold", "a b"}, {"Y", "c"}}},
        {"leading empty lines", "\r\n\r\nGET /l HTTP/1.1\r\nHost: h\r\n\r\n", {{"Host", "h"}}},
        {"more fields than kept in place", many, manyFields},
    };
    // Slices of one buffer (kept, not copied), copies of each line, single bytes as slices and
    // as copies, the whole head at once.
    enum Way { LineSlices, LineCopies, ByteSlices, ByteCopies, Whole };
    for (const Case& c : cases) {
        for (Way way : {LineSlices, LineCopies, ByteSlices, ByteCopies, Whole}) {
            SCOPED_TRACE(std::string(c.name) + " way " + std::to_string(way));
            // The copy shares its bytes with c.head until it is detached. Without the detach, the
            // fill further down would always move to fresh memory and never overwrite bytes the
            // request might still point at, so the check that follows it would prove nothing.
            QByteArray buffer = c.head;
            buffer.detach();
            auto request = NXHTTPMessage::emptyRequest();
            qsizetype at = 0;
            while (at < buffer.size() && !request->isHeaderComplete()) {
                qsizetype size = 1;
                // A line runs up to and including its CRLF: in "\r\n\r\nGET ..." the first slice
                // is 2 bytes. Every head here ends in an empty line and the loop stops when the
                // head completes, so the search always finds a CRLF.
                if (way == LineSlices || way == LineCopies)
                    size = buffer.indexOf("\r\n", at) + 2 - at;
                else if (way == Whole)
                    size = buffer.size();
                const bool slice = way == LineSlices || way == ByteSlices || way == Whole;
                // The form with a position and a size lets the request refer to the caller's
                // buffer, while mid() hands over a temporary that is gone after the call. The two
                // take different routes to the same result.
                ASSERT_TRUE(slice ? request->appendData(buffer, at, size)
                                  : request->appendData(buffer.mid(at, size)));
                at += size;
            }
            ASSERT_TRUE(request->isHeaderComplete());
            // The caller's buffer may change afterwards: the request keeps what it read.
            buffer.fill('!');
            // The list keeps arrival order, the spelling as sent and repeated fields apart, so "X"
            // and "x" stay two entries.
            EXPECT_EQ(request->allHeaderFields(), c.fields);
            // The expected target is cut from the head itself: from the first slash up to the next
            // space, which for the first case gives "/p?q=1".
            EXPECT_EQ(request->url(), QString::fromLatin1(c.head.mid(c.head.indexOf('/'))
                                                              .split(' ')
                                                              .first()));
            for (const auto& [name, value] : c.fields) {
                const QByteArrayView seen = request->headerFieldView(name.toLatin1());
                // An empty value must still give a view that is not null, as null is how an absent
                // field is told. The case with "Empty:" depends on this.
                ASSERT_FALSE(seen.isNull());
                // Compared with headerField() and not with the listed value, because for a
                // repeated name both look-ups return the first one: asked for "x", they give "1"
                // although the second entry holds "2".
                EXPECT_EQ(seen.toByteArray(), request->headerField(name).toUtf8());
            }
            EXPECT_TRUE(request->headerFieldView("Absent").isNull());
            // Changing a field of a parsed head leaves the others as they were.
            ASSERT_TRUE(request->setHeaderField(QByteArray("Host"), QByteArray("changed")));
            // The expected list follows the same rule as the setter: a Host already there changes
            // its value where it stands, and a head without one gains it at the end.
            QList<QPair<QString, QString>> changed = c.fields;
            bool replaced = false;
            for (auto& [name, value] : changed) {
                if (name == QLatin1String("Host")) {
                    value = QStringLiteral("changed");
                    replaced = true;
                }
            }
            if (!replaced)
                changed.append({QStringLiteral("Host"), QStringLiteral("changed")});
            EXPECT_EQ(request->allHeaderFields(), changed);
        }
    }
}

TEST(HTTPMessageTest, ReplacedFieldsOfABuiltHeadSerialiseInPlace)
{
    // Values grow, shrink and empty; the fields after them keep their bytes.
    auto head = NXHTTPMessage::response(200, QString(), NXHTTPMessage::version1_1());
    ASSERT_TRUE(head->setHeaderFieldBytes("A", "1"));
    ASSERT_TRUE(head->setHeaderFieldBytes("B", "two"));
    // The largest unsigned 64-bit number, 20 digits long. It checks that the number is written
    // without a sign or overflow, and its replacement by "0" later shrinks the line by 19 bytes.
    ASSERT_TRUE(head->setHeaderFieldNumber("Content-Length", 18446744073709551615ull));
    // The value grows from 1 to 12 bytes, so the lines of B and Content-Length have to move 11
    // bytes along, and whatever records their positions has to move with them.
    ASSERT_TRUE(head->setHeaderFieldBytes("a", "longer value"));
    ASSERT_TRUE(head->setHeaderFieldBytes("b", ""));
    ASSERT_TRUE(head->setHeaderFieldNumber("content-length", 0));
    // A value taken from the head itself.
    ASSERT_TRUE(head->setHeaderFieldBytes("C", head->headerFieldView("A")));
    head->setBody("xy");
    // C was set from a view into the head's own bytes. The expected line holds only if the value
    // survives the head's storage being moved or enlarged while C is written.
    const QByteArray expected = "HTTP/1.1 200 OK\r\nA: longer value\r\nB: \r\nContent-Length: 0\r\n"
                                "C: longer value\r\n\r\nxy";
    EXPECT_EQ(head->messageData(), expected);
    EXPECT_EQ(head->headerField(QStringLiteral("b")), QString(QLatin1StringView("")));
    // messageData() leaves the message intact, so taking the data afterwards still gives the same
    // bytes. The take has to come last, as it hands the bytes over.
    EXPECT_EQ(head->takeMessageData(), expected);
    // The second argument only sets room aside for a body; it shows nowhere in the serialised
    // bytes.
    auto reply = NXHTTPMessage::responseHead(404, 100);
    // Reply heads, however made, tell their version and no method.
    EXPECT_EQ(reply.version(), QStringLiteral("HTTP/1.1"));
    EXPECT_TRUE(reply.method().isNull());
    // Asked after the data was taken: the version does not depend on the serialised bytes still
    // being in the message.
    EXPECT_EQ(head->version(), QStringLiteral("HTTP/1.1"));
    EXPECT_TRUE(head->method().isNull());
    EXPECT_EQ(NXHTTPMessage::response(200, QString(), QStringLiteral("HTTP/1.0"))->version(),
              QStringLiteral("HTTP/1.0"));
    EXPECT_TRUE(reply.setHeaderFieldBytes("Content-Length", "0"));
    EXPECT_EQ(reply.takeMessageData(), QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
}

TEST(HTTPMessageTest, FieldTextIsRefusedWhereverTheForbiddenByteLies)
{
    // Every place in texts of 1 to 24 bytes; every other byte, high ones included, passes.
    const QByteArray forbiddenInValue("\r\n\0", 3);
    QByteArray allowed;
    // Collects the bytes 1 to 255 without CR, LF and the colon, 252 in all. The colon is left out
    // because the same text serves as a name and as a value.
    for (int c = 1; c < 256; ++c) {
        if (c != '\r' && c != '\n' && c != ':')
            allowed.append(char(c));
    }
    for (qsizetype size = 1; size <= 24; ++size) {
        for (qsizetype at = 0; at < size; ++at) {
            // The window starts 7 bytes further on for each position, so the texts differ. The
            // modulo keeps start plus size inside the 252 bytes: for size 24 and position 23 the
            // window begins at 161 and ends at 184.
            const QByteArray text = allowed.mid(at * 7 % (allowed.size() - size), size);
            auto head = NXHTTPMessage::responseHead(200);
            // The text without a forbidden byte has to pass first; otherwise a refusal below might
            // be due to some other byte. The leading X means a forbidden byte is never the first
            // of a name.
            ASSERT_TRUE(head.setHeaderFieldBytes("X" + text, text)) << size << " " << at;
            for (const char forbidden : forbiddenInValue + ':') {
                QByteArray bad = text;
                // The byte is overwritten and not inserted, so the length stays the same and only
                // its place varies. That matters to a search that handles several bytes at a time
                // and the remainder separately.
                bad[at] = forbidden;
                EXPECT_FALSE(head.setHeaderFieldBytes("X" + bad, "v"))
                    << int(forbidden) << " in a name of " << size << " at " << at;
                // A colon ends a field name but is ordinary text in a value, so of the four bytes
                // it is the only one accepted here.
                EXPECT_EQ(head.setHeaderFieldBytes("X", bad), forbidden == ':')
                    << int(forbidden) << " in a value of " << size << " at " << at;
            }
        }
    }
}

TEST(HTTPMessageTest, FieldNamesMatchIgnoringTheCaseOfLettersOnly)
{
    // Bytes one case bit apart that are not letters are different names; beyond ASCII, names
    // compare as Qt's case-insensitive comparison does.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"Content-Length", "content-LENGTH"}, {"X-A", "x-a"},   {"X@", "X`"},
        {"X[", "X{"},   {"X^", "X~"},   {"X]", "X}"},   {"X1", "X\x11"},
        {"Z", "z"},     {"Z", "\x1a"},  {"A", "a"},     {"X\xC0", "x\xE0"},
        {"X\xD7", "x\xF7"}, {"X\xE9", "X\xE9"}, {"Ab", "Ab "},
    };
    // "@" is 0x40 and "`" is 0x60, apart by 0x20, the same bit that parts "A" from "a"; a match
    // that merely ignored this bit would take them for one name. "1" and 0x11 differ by that bit
    // too, while "Z" and 0x1A differ by 0x40.
    for (const auto& [name, other] : cases) {
        auto head = NXHTTPMessage::responseHead(200);
        ASSERT_TRUE(head.setHeaderFieldBytes(name, "v"));
        // The expected answer is computed by Qt instead of being listed, so names beyond ASCII
        // follow whatever Qt's comparison does. "Ab" and "Ab " already differ in size.
        const bool same = name.size() == other.size()
            && QByteArrayView(name).compare(other, Qt::CaseInsensitive) == 0;
        EXPECT_EQ(!head.headerFieldView(other).isNull(), same)
            << name.toStdString() << " / " << other.toStdString();
    }
}

TEST(HTTPMessageTest, ServerFieldsOfANewReplyHeadStayFoundAndReplaceable)
{
    const NXHTTPMessage::ServerField fields[] = {
        {"Content-Length", "13"},
        {"Connection", "close"},
        {"Date", "Tue, 15 Dec 2026 03:00:00 GMT"},
        {"Accept-Ranges", "bytes"},
    };
    // One line for each entry of the field table, in the same order; the loops below pair the two
    // by index.
    const QByteArray lines[] = {
        "Content-Length: 13\r\n",
        "Connection: close\r\n",
        "Date: Tue, 15 Dec 2026 03:00:00 GMT\r\n",
        "Accept-Ranges: bytes\r\n",
    };
    // What is done to the head after it is made, and what the head is then.
    struct Edit {
        const char* name;
        std::function<bool(NXHTTPMessage&)> apply;
        // Works on the field lines alone; the status line is part of them here, while the empty
        // line and the body are added by the check.
        std::function<QByteArray(QByteArray)> expected; // from the fields' lines as made
    };
    const Edit edits[] = {
        {"none", [](NXHTTPMessage&) { return true; }, [](QByteArray made) { return made; }},
        {"a later field grows",
         [](NXHTTPMessage& head) { return head.setHeaderFieldBytes("accept-RANGES", "none at all"); },
         [](QByteArray made) {
             // The name was given as "accept-RANGES", but the line keeps the spelling it was made
             // with and only the value changes.
             return made.replace("Accept-Ranges: bytes", "Accept-Ranges: none at all");
         }},
        {"the first field shrinks and empties",
         [](NXHTTPMessage& head) {
             // Two changes in a row, "13" to "0" and then to nothing. The second must find the
             // field where the first left it. The space after the colon stays even when the value
             // is empty.
             return head.setHeaderFieldNumber("CONTENT-length", 0)
                 && head.setHeaderFieldBytes("content-length", "");
         },
         [](QByteArray made) { return made.replace("Content-Length: 13", "Content-Length: "); }},
        {"the date is replaced",
         [](NXHTTPMessage& head) { return head.setHeaderFieldBytes("Date", "x"); },
         [](QByteArray made) {
             return made.replace("Date: Tue, 15 Dec 2026 03:00:00 GMT", "Date: x");
         }},
        {"a field is added",
         [](NXHTTPMessage& head) { return head.setHeaderFieldBytes("Set-Cookie", "a=b"); },
         [](QByteArray made) { return made + "Set-Cookie: a=b\r\n"; }},
    };
    const QByteArray body = "Hello, world!";
    // The upper bound is included, so the counts run from 0, a head with no fields, to all four.
    for (size_t count = 0; count <= std::size(fields); ++count) {
        // The first `count` fields, found whatever the case of the name asked for.
        SCOPED_TRACE(std::to_string(count) + " fields");
        NXHTTPMessage head = NXHTTPMessage::responseHead(200, body.size(), std::span(fields, count));
        QByteArray made = "HTTP/1.1 200 OK\r\n";
        for (size_t i = 0; i < count; ++i) {
            made += lines[i];
            // Fields written in one go when the head is made must be as easy to find as those set
            // one by one, here under an upper-case name.
            EXPECT_EQ(head.headerFieldView(fields[i].name.toByteArray().toUpper()),
                      fields[i].value);
        }
        for (size_t i = count; i < std::size(fields); ++i)
            EXPECT_TRUE(head.headerFieldView(fields[i].name).isNull());
        head.setBody(body);
        // With a count of 0 the head has a body but no Content-Length line: setBody() does not add
        // one, so stating the length is up to whoever makes the head.
        EXPECT_EQ(head.takeMessageData(), made + "\r\n" + body);
    }
    QByteArray made = "HTTP/1.1 200 OK\r\n";
    for (const QByteArray& line : lines)
        made += line;
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        // A new head for each edit, since takeMessageData() below empties the one it is called on.
        NXHTTPMessage head = NXHTTPMessage::responseHead(200, body.size(), fields);
        ASSERT_TRUE(edit.apply(head));
        head.setBody(body);
        EXPECT_EQ(head.takeMessageData(), edit.expected(made) + "\r\n" + body);
    }
    EXPECT_EQ(NXHTTPMessage::responseHead(299, 0, std::span(fields, 1)).takeMessageData(),
              QByteArray("HTTP/1.1 299 \r\nContent-Length: 13\r\n\r\n"));
}

TEST(HTTPMessageTest, HeadsMadeFromASavedOneAreItsEqualAndEditableAlone)
{
    const NXHTTPMessage::ServerField fields[] = {
        {"Content-Length", "13"},
        {"Connection", "keep-alive"},
        {"Date", "Tue, 15 Dec 2026 03:00:00 GMT"},
        {"Accept-Ranges", "bytes"},
    };
    const QByteArray body = "Hello, world!";
    struct Case {
        const char* name;
        int status;
        size_t fieldCount;
    };
    const Case cases[] = {
        {"no fields", 200, 0},
        {"all fields", 200, std::size(fields)},
        {"a status without a reason", 299, 2},
        {"not found", 404, 1},
    };
    // One snapshot saved again and again, longest head first: none keeps bytes of an earlier one.
    NXHTTPMessage::Snapshot snapshot;
    EXPECT_TRUE(snapshot.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes an equal head on each call. One is used up to get the expected bytes and another
        // is saved, because a head whose data has been taken can no longer serve as the original.
        const auto made = [&] {
            return NXHTTPMessage::responseHead(c.status, 0, std::span(fields, c.fieldCount));
        };
        const QByteArray expected = made().takeMessageData();
        {
            // The original lives only in this block and is gone before any copy is made, so the
            // snapshot has to hold the bytes itself. It is const because saving must not change
            // the head.
            const NXHTTPMessage original = made();
            ASSERT_TRUE(original.saveTo(snapshot));
        }
        EXPECT_FALSE(snapshot.isEmpty());
        // Copies with and without room for a body; each one is edited alone.
        for (const qsizetype room : {qsizetype(0), body.size(), qsizetype(70000)}) {
            // The room differs between the passes but must not show in the result: each is
            // compared with the same expected bytes.
            NXHTTPMessage copy = NXHTTPMessage::responseHead(snapshot, room);
            EXPECT_EQ(copy.statusCode(), c.status);
            EXPECT_EQ(copy.version(), NXHTTPMessage::version1_1());
            for (size_t i = 0; i < std::size(fields); ++i)
                EXPECT_EQ(copy.headerFieldView(fields[i].name.toByteArray().toLower()).isNull(),
                          i >= c.fieldCount)
                    << i;
            // Which path this takes depends on the case. With more than two fields the head
            // already has a Date, whose value is replaced; with fewer, a new line is added,
            // spelled "date" as asked for.
            ASSERT_TRUE(copy.setHeaderFieldBytes("date", "x"));
            ASSERT_TRUE(copy.setHeaderFieldBytes("Set-Cookie", "a=b"));
            copy.setBody(body);
            QByteArray edited = expected;
            // Drops the CRLF of the final empty line so that field lines can be added at the end;
            // it is put back together with the Set-Cookie line.
            edited.chop(2);
            // Date is the third entry of the table, so only heads with more than two fields have
            // it.
            if (c.fieldCount > 2)
                edited.replace("Date: Tue, 15 Dec 2026 03:00:00 GMT", "Date: x");
            else
                edited += "date: x\r\n";
            edited += "Set-Cookie: a=b\r\n\r\n" + body;
            EXPECT_EQ(copy.takeMessageData(), edited);
            // Made after the first copy was edited and taken. Had the copy shared its storage with
            // the snapshot, the changed date or the cookie would appear here.
            EXPECT_EQ(NXHTTPMessage::responseHead(snapshot, room).takeMessageData(), expected);
        }
    }
    // Requests and heads with a body are not saved; the snapshot stays as it was.
    const QByteArray saved = NXHTTPMessage::responseHead(snapshot, 0).takeMessageData();
    auto request = NXHTTPMessage::emptyRequest();
    ASSERT_TRUE(request->appendData("GET / HTTP/1.1\r\nHost: a\r\n\r\n"));
    EXPECT_FALSE(request->saveTo(snapshot));
    NXHTTPMessage withBody = NXHTTPMessage::responseHead(200);
    withBody.setBody(body);
    EXPECT_FALSE(withBody.saveTo(snapshot));
    EXPECT_EQ(NXHTTPMessage::responseHead(snapshot, 0).takeMessageData(), saved);
}

TEST(HTTPMessageTest, BuffersGrowInTheirRoomOrBeyondIt)
{
    // A buffer of its own with room, one without, one shared with another holder, and a view of
    // bytes it does not own: each ends with the bytes added, and the other holder's stay.
    QByteArray roomy("head");
    roomy.reserve(64);
    QByteArray tight("head");
    tight.squeeze();
    QByteArray shared("head");
    shared.reserve(64);
    // Shares the bytes of the buffer above until one of them is written to. The room reserved
    // there belongs to both, so it must not be used without detaching first.
    const QByteArray otherHolder = shared;
    static const char raw[] = "head";
    // Refers to the constant array without copying it. Growing it in place would write to memory
    // that the buffer does not own, so it has to move to storage of its own.
    QByteArray view = QByteArray::fromRawData(raw, 4);
    for (QByteArray* buffer : {&roomy, &tight, &shared, &view}) {
        // The size already includes the 3 new bytes when this returns, and the pointer is to the
        // first of them. They have to be filled in before the buffer is read, and the pointer
        // holds only until the buffer next changes.
        char* const at = NXHTTPMessage::growWithinRoom(*buffer, 3);
        std::memcpy(at, "abc", 3);
        EXPECT_EQ(*buffer, QByteArray("headabc"));
        // Only 3 bytes were copied in, so the terminating NUL after them has to come from the
        // growing itself. Code that treats constData() as a C string relies on it.
        EXPECT_EQ(buffer->constData()[buffer->size()], '\0');
    }
    EXPECT_EQ(otherHolder, QByteArray("head"));
    EXPECT_EQ(QByteArray(raw), QByteArray("head"));
}

TEST(HTTPMessageTest, FieldsOfEveryNameSizeAreFoundAndOnlyThey)
{
    // Names short and long (the look-up tells sizes apart up to 63 bytes, and longer ones
    // together), repeated and in odd cases; long names with and without shorter ones beside.
    const QList<QByteArray> heads[] = {
        {"A", "Ab", QByteArray(62, 'c'), QByteArray(63, 'd'), QByteArray(64, 'e'),
         QByteArray(65, 'f'), QByteArray(130, 'g')},
        {QByteArray(64, 'e')},
        {QByteArray(100, 'f'), QByteArray(64, 'e')},
        {"Ab"},
    };
    // No two names in a list have the same size, and each field's value is its name's size. A
    // look-up that lands on the wrong field therefore shows at once by its value.
    for (const QList<QByteArray>& names : heads) {
        SCOPED_TRACE(names.size());
        QByteArray head = "GET / HTTP/1.1\r\n";
        for (const QByteArray& name : names)
            head += name + ": " + QByteArray::number(name.size()) + "\r\n";
        // The first name is sent again in capitals as the last field, so the list with "Ab" alone
        // reads "Ab: 2", then "AB: again". Single look-ups must still return the first.
        head += names.first().toUpper() + ": again\r\n\r\n";
        auto parsed = NXHTTPMessage::emptyRequest();
        ASSERT_TRUE(parsed->appendData(head));
        ASSERT_TRUE(parsed->isHeaderComplete());
        auto built = NXHTTPMessage::response(200, QString(), NXHTTPMessage::version1_1());
        // The names are set in capitals here and asked for in both cases below, so the built head
        // cannot pass by matching exact bytes.
        for (const QByteArray& name : names)
            ASSERT_TRUE(built->setHeaderFieldBytes(name.toUpper(), QByteArray::number(name.size())));
        for (NXHTTPMessage* message : {parsed.get(), built.get()}) {
            for (const QByteArray& name : names) {
                SCOPED_TRACE(name.size());
                const QByteArray value = QByteArray::number(name.size());
                EXPECT_EQ(message->headerFieldView(name.toLower()), value);
                EXPECT_EQ(message->headerFieldView(name.toUpper()), value);
                // Another name of the same size, and the name one byte longer or shorter.
                EXPECT_TRUE(message->headerFieldView(QByteArray(name.size(), 'z')).isNull());
                EXPECT_TRUE(message->headerFieldView(name + 'x').isNull());
                // A shortened name may be a real one: "Ab" without its last letter is "A", which
                // the first list contains, so that check is skipped. In the last list "A" is
                // absent and is looked up. Shortening "A" gives the empty name, which must find
                // nothing.
                if (!names.contains(name.chopped(1))) {
                    EXPECT_TRUE(message->headerFieldView(name.chopped(1)).isNull());
                }
                EXPECT_TRUE(message->headerFieldValues(QByteArray(name.size(), 'z')).isEmpty());
            }
            // (A built head holds each name once.)
            const QByteArray first = names.first();
            // The parsed head has the first name twice, the built one once, because setting a
            // field replaces instead of repeating.
            const QList<QByteArray> repeated = message == parsed.get()
                ? QList<QByteArray>{QByteArray::number(first.size()), "again"}
                : QList<QByteArray>{QByteArray::number(first.size())};
            EXPECT_EQ(message->headerFieldValues(first.toLower()), repeated);
            // Names of sizes not there yet, added later.
            for (const QByteArray& name : {QByteArray(3, 'h'), QByteArray(90, 'i')}) {
                EXPECT_TRUE(message->headerFieldView(name).isNull());
                ASSERT_TRUE(message->setHeaderFieldBytes(name, "later"));
                EXPECT_EQ(message->headerFieldView(name.toUpper()), QByteArray("later"));
                EXPECT_EQ(message->headerField(QString::fromLatin1(name)), QStringLiteral("later"));
            }
        }
    }
}

TEST(HTTPMessageTest, WhatTheConnectionFieldAsksIsTheFirstOnesWholeValueAndFollowsChanges)
{
    using Ask = NXHTTPMessage::ConnectionAsk;
    struct Case {
        const char* name;
        QByteArray fields;
        Ask asked;
    };
    // The long s takes two bytes, so "clo\xC5\xBF" "e" is 6 bytes against the 5 of "close";
    // comparing sizes in bytes would wrongly rule it out. The literals are split because a hex
    // escape would otherwise swallow the "e" that follows. The folded value joins to "keep-
    // alive", with a space, and so is not keep-alive.
    const Case cases[] = {
        {"none", "Host: h\r\n", Ask::Nothing},
        {"close", "Connection: close\r\n", Ask::Close},
        {"capitals", "CONNECTION: CLOSE\r\n", Ask::Close},
        {"keep-alive", "connection: Keep-Alive\r\n", Ask::KeepAlive},
        {"among other fields", "Host: h\r\nAccept: */*\r\nConnection: keep-alive\r\nX: y\r\n",
         Ask::KeepAlive},
        {"first of two", "Connection: close\r\nConnection: keep-alive\r\n", Ask::Close},
        {"second of two", "Connection: TE\r\nConnection: close\r\n", Ask::Other},
        {"a list", "Connection: close, TE\r\n", Ask::Other},
        {"empty", "Connection:\r\n", Ask::Other},
        {"shorter", "Connection: clos\r\n", Ask::Other},
        {"longer", "Connection: closed\r\n", Ask::Other},
        {"name of the same size", "Connectiom: close\r\n", Ask::Nothing},
        {"longer name", "X-Connection: close\r\n", Ask::Nothing},
        // Beyond ASCII the value compares as text: a long s folds to "s", a Kelvin sign to "k".
        {"long s", "Connection: clo\xC5\xBF" "e\r\n", Ask::Close},
        {"Kelvin sign", "Connection: \xE2\x84\xAA" "eep-alive\r\n", Ask::KeepAlive},
        {"beyond ASCII otherwise", "Connection: cl\xC3\xB6se\r\n", Ask::Other},
        {"folded value", "Connection: keep-\r\n alive\r\n", Ask::Other},
    };
    for (const Case& c : cases) {
        // Whole and line by line (the answer is noted once the head completes).
        for (const bool whole : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (whole ? " whole" : " by lines"));
            const QByteArray head = "GET /c HTTP/1.1\r\n" + c.fields + "\r\n";
            auto request = NXHTTPMessage::emptyRequest();
            if (whole) {
                ASSERT_TRUE(request->appendData(head));
            } else {
                for (qsizetype at = 0; at < head.size();) {
                    // The end lies just past the next CRLF, so each call gets one full line. A
                    // folded value thus arrives in two calls.
                    const qsizetype end = head.indexOf("\r\n", at) + 2;
                    ASSERT_TRUE(request->appendData(head.mid(at, end - at)));
                    at = end;
                }
            }
            ASSERT_TRUE(request->isHeaderComplete());
            EXPECT_EQ(request->connectionAsk(), c.asked);
            // Another field leaves the answer; a new value of the field changes it.
            ASSERT_TRUE(request->setHeaderField(QByteArray("X-Other"), QByteArray("close")));
            EXPECT_EQ(request->connectionAsk(), c.asked);
            // Where the head had no such field this adds it, otherwise it replaces the value.
            // Either way an answer noted when the head completed is out of date and must change.
            ASSERT_TRUE(request->setHeaderField(QByteArray("connection"), QByteArray("CLOSE")));
            EXPECT_EQ(request->connectionAsk(), Ask::Close);
            ASSERT_TRUE(request->setHeaderField(QByteArray("Connection"), QByteArray("x")));
            EXPECT_EQ(request->connectionAsk(), Ask::Other);
            // The next request made from the one given back asks only what it says.
            NXHTTPMessage::recycle(std::move(request));
            // This request may be made from the one just given back, whose last answer was Other.
            // A request without the field has to start from Nothing again.
            auto next = NXHTTPMessage::emptyRequest();
            ASSERT_TRUE(next->appendData("GET /n HTTP/1.1\r\n\r\n"));
            EXPECT_EQ(next->connectionAsk(), Ask::Nothing);
        }
    }
    // A request made by hand is asked after its fields.
    auto made = NXHTTPMessage::request(QStringLiteral("GET"), QStringLiteral("/m"),
                                       NXHTTPMessage::version1_1());
    // A request made by hand has no parsing step at which the answer could be noted, so it has to
    // be right before and after the field is set.
    EXPECT_EQ(made->connectionAsk(), Ask::Nothing);
    ASSERT_TRUE(made->setHeaderField(QByteArray("Connection"), QByteArray("keep-alive")));
    EXPECT_EQ(made->connectionAsk(), Ask::KeepAlive);
}

namespace {

// What a request made from `head` shows, fed whole or in two calls (the first a single byte,
// so that the whole head never arrives in one piece), as a slice of a buffer that goes on with
// `beyond`.
struct ReadHead {
    bool ok = false;
    bool complete = false;
    // Stays -1 unless the head was accepted and completed, like the other members that keep their
    // defaults.
    qsizetype stoppedAt = -1;
    QString method;
    QString url;
    QString version;
    QList<QPair<QString, QString>> fields;
    NXHTTPMessage::ConnectionAsk connectionAsk = NXHTTPMessage::ConnectionAsk::Nothing;

    // Compares all members, so a member added later is compared as well without a change here.
    bool operator==(const ReadHead&) const = default;
};

// Offers only the bytes of `head` to the request; those of `beyond` sit in the same buffer just
// past the slice, where reading too far would find them.
ReadHead readHead(const QByteArray& head, bool whole, const QByteArray& beyond = {})
{
    QByteArray buffer = head + beyond;
    buffer.detach();
    auto request = NXHTTPMessage::emptyRequest();
    ReadHead read;
    qsizetype stoppedAt = -1;
    const qsizetype size = head.size();
    // A head of fewer than two bytes cannot be split in two, so it goes in with one call. This
    // happens for the cut-off heads, the shortest of which is empty.
    if (whole || size < 2) {
        read.ok = request->appendData(buffer, 0, size, &stoppedAt);
    } else {
        // The second call is skipped if the first byte is refused. The stop position must count
        // from the start of the buffer, not of the slice, or it would be one less here than for a
        // whole head.
        read.ok = request->appendData(buffer, 0, 1, &stoppedAt)
            && request->appendData(buffer, 1, size - 1, &stoppedAt);
    }
    read.complete = request->isHeaderComplete();
    // What a refused or unfinished head holds is not compared, only that both ways refuse it or
    // leave it unfinished.
    if (read.ok && read.complete) {
        read.stoppedAt = stoppedAt;
        read.method = request->method();
        read.url = request->url();
        read.version = request->version();
        read.fields = request->allHeaderFields();
        read.connectionAsk = request->connectionAsk();
    }
    return read;
}

} // namespace

TEST(HTTPMessageTest, WholeHeadsReadAsHeadsArrivingInPieces)
{
    // A head that arrives whole may be read apart from one that arrives in pieces (the plain
    // form clients nearly always send): both must read the same, refuse the same and stop at the
    // same byte, for plain heads, heads just beyond that form, and each with bytes replaced,
    // removed or cut off anywhere in it.
    QByteArray manyFields = "GET /many HTTP/1.1\r\n";
    for (int i = 0; i < 40; ++i)
        manyFields += "Field-" + QByteArray::number(i) + ": value " + QByteArray::number(i) + "\r\n";
    manyFields += "\r\n";
    const QByteArray seeds[] = {
        "GET /hello HTTP/1.1\r\nHost: bench\r\n\r\n",
        "POST /sync/sync.beginBinding?a=1&b=%20x HTTP/1.0\r\nHost: 127.0.0.1:8080\r\n"
        "User-Agent: curl/8.0 (x86_64)\r\nAccept: */*\r\nCookie: JSESSIONID=abc; x=y\r\n\r\n",
        "HEAD /a/b;c=d/e.f~g!h$i&j'k(l)m*n+o,p=q:r@s HTTP/1.1\r\nX:   spaced\r\nY:z\r\n\r\n",
        "PATCH /p HTTP/1.1\r\nA: b\r\n\r\nbody bytes after the head",
        "PUT /put HTTP/1.1\r\nhost: h\r\n\r\n",
        "DELETE /d HTTP/1.1\r\n\r\n",
        "OPTIONS /o?x HTTP/1.0\r\n\r\n",
        // Just beyond the plain form.
        "GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n",
        "GET / HTTP/1.1\r\nconnection: keep-alive\r\nUpgrade: x\r\n\r\n",
        "GET /c HTTP/1.1\r\nHost: h\r\nConnection: keep-alive\r\n\r\n",
        "GET /c HTTP/1.0\r\nConnection: close\r\nConnection: keep-alive\r\n\r\n",
        "GET /c HTTP/1.1\r\nConnection: Upgrade, HTTP2-Settings\r\n\r\n",
        "GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nProxy-Connection: close\r\n\r\n",
        "GET /x#fragment HTTP/1.1\r\n\r\n",
        "OPTIONS * HTTP/1.1\r\n\r\n",
        "GET http://host/abs HTTP/1.1\r\n\r\n",
        "GET /t HTTP/1.1\r\nX-Empty:\r\nY: trailing \r\n\r\n",
        "GET /t HTTP/1.1\r\nX: a\tb\r\nZ:\tc\r\n\r\n",
        "GET /t HTTP/1.1\r\nX: caf\xc3\xa9\r\n\r\n",
        "GET /t HTTP/1.1\r\nX: a\r\n folded\r\n\r\n",
        "get /lower HTTP/1.1\r\n\r\n",
        "GET /t HTTP/1.1\nHost: lf\n\n",
        "\r\nGET /t HTTP/1.1\r\n\r\n",
        "GET /t HTTP/2.0\r\n\r\n",
        "GET /t HTTP/1.1\r\nHost: h\r\n",
        "GET /t HTTP/1.1\r\nBad Name: x\r\nName : y\r\n\r\n",
        manyFields,
    };
    // Bytes that have a role in a head, control bytes, one beyond ASCII and a few ordinary
    // characters. Where one equals the byte it replaces, the seed is simply compared again.
    const char replacements[] = {' ',  '\t', '\r', '\n', ':', '\0', '\x7f', '\x80',
                                 'a',  '/',  '#',  '%',  '"', '{',  'H',    '1'};
    int compared = 0;
    // Returns false at the first difference so that the ASSERT_TRUE around each call ends the test
    // with one report instead of thousands. The assert cannot stand in here, as it needs a
    // function that returns nothing.
    const auto compare = [&compared](const QByteArray& head) {
        // Alone, and followed by bytes that would end it (read beyond its slice, they would).
        for (const QByteArray& beyond : {QByteArray(), QByteArray("\n\r\n\r\n")}) {
            ++compared;
            const ReadHead whole = readHead(head, true, beyond);
            const ReadHead pieces = readHead(head, false, beyond);
            if (whole == pieces)
                continue;
            ADD_FAILURE() << "head " << ::testing::PrintToString(head.toStdString())
                          << " beyond " << beyond.size() << "\nwhole: ok " << whole.ok
                          << " complete " << whole.complete << " stopped at " << whole.stoppedAt
                          << " " << whole.method.toStdString() << " " << whole.url.toStdString()
                          << " " << whole.version.toStdString() << " fields "
                          << whole.fields.size() << "\npieces: ok " << pieces.ok << " complete "
                          << pieces.complete << " stopped at " << pieces.stoppedAt << " "
                          << pieces.method.toStdString() << " " << pieces.url.toStdString()
                          << " " << pieces.version.toStdString() << " fields "
                          << pieces.fields.size();
            return false;
        }
        return true;
    };
    for (const QByteArray& seed : seeds) {
        ASSERT_TRUE(compare(seed));
        // Each position gives 16 replacements, one removal and one cut. The 36 bytes of the first
        // seed make 648 changed heads, and with the seed itself and both endings 1298 comparisons.
        for (qsizetype at = 0; at < seed.size(); ++at) {
            for (char replacement : replacements) {
                QByteArray changed = seed;
                changed[at] = replacement;
                ASSERT_TRUE(compare(changed));
            }
            // The removal works on a copy, since the seed is needed unchanged for the next
            // position.
            ASSERT_TRUE(compare(QByteArray(seed).remove(at, 1)));
            ASSERT_TRUE(compare(seed.left(at)));
        }
    }
    // The plain seeds read as sent.
    const ReadHead hello = readHead(seeds[0], true);
    EXPECT_TRUE(hello.ok && hello.complete);
    // For this 36-byte head the position is 35: the index of the last byte used, not of the one
    // after it.
    EXPECT_EQ(hello.stoppedAt, seeds[0].size() - 1); // on the last LF, as the parser stops
    EXPECT_EQ(hello.url, QStringLiteral("/hello"));
    EXPECT_EQ(hello.fields, (QList<QPair<QString, QString>>{{"Host", "bench"}}));
    // A lower bound that fails the test if the loops or the seeds shrink so far that little is
    // still compared.
    EXPECT_GT(compared, 20000);
}
