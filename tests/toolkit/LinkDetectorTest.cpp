#include "toolkit/BVMacLinkDetector.h"

#include <gtest/gtest.h>

namespace {

using LinkRun = BVMacLinkDetector::Run;

// Runs written as "plain" or "[linked text](url)".
QString describe(const QList<LinkRun>& runs)
{
    QStringList parts;
    for (const LinkRun& run : runs)
        parts << (run.isLink() ? QStringLiteral("[%1](%2)").arg(run.text, run.url) : run.text);
    return parts.join(QLatin1Char('|'));
}

} // namespace

TEST(LinkDetector, FindsWebAndMailAddressesAsAPersonWouldReadThem)
{
    struct Case {
        const char* text;
        const char* runs;
    };
    const Case cases[] = {
        // A final stop belongs to the sentence at the end of the text, to the address elsewhere.
        {"see http://example.com.", "see |[http://example.com](http://example.com)|."},
        {"see http://example.com. More", "see |[http://example.com.](http://example.com.)| More"},
        {"write to anna@example.org.", "write to |[anna@example.org](mailto:anna@example.org)|."},
        // The earlier address is linked first and detection goes on after it.
        {"bob@x.de or https://x.de/p",
         "[bob@x.de](mailto:bob@x.de)| or |[https://x.de/p](https://x.de/p)"},
        {"https://x.de/p or bob@x.de",
         "[https://x.de/p](https://x.de/p)| or |[bob@x.de](mailto:bob@x.de)"},
        {"http://a.de http://b.de", "[http://a.de](http://a.de)| |[http://b.de](http://b.de)"},
        {"FTP://host/x", "[FTP://host/x](ftp://host/x)"},
        {"line\nhttp://a.de\nnext", "line\n|[http://a.de](http://a.de)|\nnext"},
        // Nothing to link at the edges, and no error.
        {"://start", "://start"},
        {"ends with ://", "ends with ://"},
        {"ends with @", "ends with @"},
        {"@", "@"},
        {"http:// spaced", "http:// spaced"},
        {"a @b.de", "a @b.de"},
        {"x@.", "x@."},
        // Only web schemes: a click must not open local files or run handlers.
        {"file:///etc/passwd", "file:///etc/passwd"},
        {"javascript://x", "javascript://x"},
        {"open myapp://do/it", "open myapp://do/it"},
        // The one-character edges this field links.
        {"a@b", "[a@b](mailto:a@b)"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QList<LinkRun> runs = BVMacLinkDetector::runsByDetectingLinks(text);
        EXPECT_EQ(describe(runs), QString::fromUtf8(c.runs)) << c.text;
        QString joined;
        for (const LinkRun& run : runs)
            joined += run.text;
        EXPECT_EQ(joined, text) << c.text;
    }
    EXPECT_TRUE(BVMacLinkDetector::runsByDetectingLinks(QString()).isEmpty());
}

TEST(LinkDetector, MailLinksCannotCarryHeadersOrFragments)
{
    for (const char* text :
         {"a?cc=b@c.com", "x&subject=hi@c.com", "a#frag@c.com", "a%3Fcc@c.com"}) {
        const QList<LinkRun> runs
            = BVMacLinkDetector::runsByDetectingLinks(QString::fromUtf8(text));
        ASSERT_EQ(runs.size(), 1) << text;
        EXPECT_EQ(runs.first().text, QString::fromUtf8(text));
        EXPECT_TRUE(runs.first().url.startsWith("mailto:")) << text;
        EXPECT_FALSE(runs.first().url.contains(QLatin1Char('?'))) << qPrintable(runs.first().url);
        EXPECT_FALSE(runs.first().url.contains(QLatin1Char('#'))) << qPrintable(runs.first().url);
        EXPECT_FALSE(runs.first().url.contains(QLatin1Char('&'))) << qPrintable(runs.first().url);
    }
    EXPECT_EQ(BVMacLinkDetector::runsByDetectingLinks("a?cc=b@c.com").first().url,
              "mailto:a%3Fcc=b@c.com");
}

TEST(LinkDetector, CandidatesNeverReachBackBeforeThePosition)
{
    BVMacLinkDetector::Range range {-1, -1};
    // "http" lies before the floor: no scheme is left, and the range stays as it was.
    EXPECT_TRUE(BVMacLinkDetector::urlForLinkAroundRange(4, "http://a.de", 4, &range).isEmpty());
    EXPECT_EQ(range.location, -1);
    EXPECT_EQ(BVMacLinkDetector::urlForLinkAroundRange(4, "http://a.de", 2, &range),
              QString()); // "tp" is not a web scheme
    EXPECT_EQ(BVMacLinkDetector::urlForEmailAroundRange(5, "bob,x@y.de", 5, &range), QString());
    EXPECT_EQ(BVMacLinkDetector::urlForEmailAroundRange(5, "bob,x@y.de", 4, &range),
              "mailto:x@y.de");
    EXPECT_EQ(range.location, 4);
    EXPECT_EQ(range.length, 6);
}
