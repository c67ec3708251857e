/*
 * Sends messages through NXLog to the terminal logger and compares the bytes that reach stderr:
 * colour codes, the fields of a plain line, a formatter's text and escaped control characters. A
 * logger test sets the environment first, since the terminal kind is decided once and kept, then
 * installs the shared logger, starts a capture and reports synchronously, so the captured text is
 * complete when read. Environment and logger belong to the whole process, so one helper prepares
 * both and the fixture removes the loggers afterwards.
 */
#include "LoggerTestSupport.h"

#include "log/NXLogText.h"
#include "log/NXTTYLogger.h"

#include "values/EXICU.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const QByteArray esc("\033");

// Writes a prefix before each message, so that the logger treats it as formatted.
class PrefixFormatter : public NXLogFormatter {
public:
    QString formatLogMessage(const NXLogMessage& message) override
    {
        return QStringLiteral("F:") + message.logMsg();
    }
};

class TTYLoggerTest : public ::testing::Test {
protected:
    // Decides colour support again under the given environment; null unsets a variable.
    std::shared_ptr<NXTTYLogger> loggerFor(const char* term, const char* xcodeColors)
    {
        term ? setenv("TERM", term, 1) : unsetenv("TERM");
        xcodeColors ? setenv("XcodeColors", xcodeColors, 1) : unsetenv("XcodeColors");
        // Must come after the variables are set and before sharedInstance(): a terminal kind once
        // decided is kept, and a test would otherwise run with that of the test before.
        NXTTYLogger::resetClassStateForTesting();
        auto logger = NXTTYLogger::sharedInstance();
        NXLog::addLogger(logger);
        return logger;
    }
    void TearDown() override
    {
        NXLog::removeAllLoggers();
        // An empty job waited for on the logging queue, so that work queued there earlier does not
        // run on into the next test.
        NXLog::loggingQueue()->sync([] {});
    }
    // Reports synchronously: every logger has written when it returns.
    static void report(int32_t flag, int32_t context, const QString& text)
    {
        NXLog::log(false, 7, flag, context, __FILE__, __func__, __LINE__, nullptr, text);
    }
};

struct EnvironmentCase {
    const char* term;
    const char* xcodeColors;
    QByteArray errorPrefix; // written before an error line
    QByteArray warningPrefix; // written before a warning line
    QByteArray reset; // written after each coloured line
};

void PrintTo(const EnvironmentCase& c, std::ostream* out)
{
    *out << "TERM=" << (c.term ? c.term : "(unset)")
         << " XcodeColors=" << (c.xcodeColors ? c.xcodeColors : "(unset)");
}

class TTYLoggerEnvironmentTest : public TTYLoggerTest,
                                 public ::testing::WithParamInterface<EnvironmentCase> { };

TEST_P(TTYLoggerEnvironmentTest, ColourCodesFollowTheTerminalNamedByTheEnvironment)
{
    const EnvironmentCase& c = GetParam();
    auto logger = loggerFor(c.term, c.xcodeColors);
    logger->setColorsEnabled(true);
    StderrCapture capture;
    report(NXLogFlagError, 0, QStringLiteral("disk failed"));
    report(NXLogFlagWarning, 0, QStringLiteral("disk slow"));
    report(NXLogFlagInfo, 0, QStringLiteral("disk fine"));

    // Three lines that each end in a newline split into four parts, the last one empty. The reset
    // comes after a coloured line's newline and so opens the following part: the warning part
    // holds the error line's reset and then its own code, the info part the warning line's reset.
    const QList<QByteArray> lines = capture.text().split('\n');
    ASSERT_EQ(lines.size(), 4) << capture.text().constData();
    EXPECT_TRUE(lines[0].startsWith(c.errorPrefix)) << lines[0].constData();
    EXPECT_TRUE(lines[0].endsWith("disk failed")) << lines[0].constData();
    EXPECT_TRUE(lines[1].startsWith(c.reset + c.warningPrefix)) << lines[1].constData();
    EXPECT_TRUE(lines[2].startsWith(c.reset)) << lines[2].constData();
    // The info line has no profile: no code of its own.
    EXPECT_EQ(lines[2].count(esc), c.reset.count(esc));
    EXPECT_TRUE(lines[2].endsWith("disk fine"));
    EXPECT_EQ(lines[3], QByteArray());
}

INSTANTIATE_TEST_SUITE_P(
    Environments, TTYLoggerEnvironmentTest,
    ::testing::Values(
        // The default error colour is nearest to xterm's 166, the warning colour to 172.
        EnvironmentCase {"xterm-256color", nullptr, esc + "[38;5;166m", esc + "[38;5;172m",
                         esc + "[0m"},
        EnvironmentCase {"screen.xterm-COLOR", "YES", esc + "[31m", esc + "[33m", esc + "[0m"},
        EnvironmentCase {"xterm", "YES", "", "", ""}, EnvironmentCase {"dumb", nullptr, "", "", ""},
        EnvironmentCase {nullptr, "YES", esc + "[fg214,57,30;", esc + "[fg204,121,32;", esc + "[;"},
        EnvironmentCase {nullptr, "yes", "", "", ""}));

TEST_F(TTYLoggerTest, TheEnvironmentDecidesTheTerminalKindOnce)
{
    loggerFor("xterm-256color", nullptr);
    EXPECT_TRUE(NXTTYLogger::isColorTerminal());
    EXPECT_TRUE(NXTTYLogger::is256ColorTerminal());
    // Without another resetClassStateForTesting() the new value must have no effect, and the
    // earlier decision stands.
    setenv("TERM", "dumb", 1);
    EXPECT_TRUE(NXTTYLogger::isColorTerminal());
    // Pure red is xterm's 196 (index 180 of the table, which starts at code 16).
    EXPECT_EQ(NXTTYLogger::codeIndexForColor(NXTTYColor {1, 0, 0}), 196u - 16u);
}

TEST_F(TTYLoggerTest, ProfilesMatchTheirContextAndShareMaskBitsAndAreReplacedInPlace)
{
    auto logger = loggerFor("xterm-color", nullptr);
    logger->setColorsEnabled(true);
    StderrCapture capture;

    // The default error profile belongs to context 0.
    report(NXLogFlagError, 80, QStringLiteral("a"));
    EXPECT_EQ(capture.text().count(esc), 0) << capture.text().constData();

    logger->clearColorsForAllFlags();
    const NXTTYColor blue {73 / 255.0, 46 / 255.0, 225 / 255.0};
    const NXTTYColor green {37 / 255.0, 188 / 255.0, 36 / 255.0};
    logger->setForegroundColor(blue, std::nullopt, NXLogFlagError | NXLogFlagWarning);
    report(NXLogFlagError, 0, QStringLiteral("b"));
    report(NXLogFlagWarning, 0, QStringLiteral("c"));
    // Installing mask 3 again replaces the blue profile; appending would leave blue first.
    logger->setForegroundColor(green, std::nullopt, NXLogFlagError | NXLogFlagWarning);
    report(NXLogFlagWarning, 0, QStringLiteral("d"));
    report(NXLogFlagInfo, 0, QStringLiteral("e"));
    // A profile for context 80 only colours context 80.
    logger->setForegroundColor(std::nullopt, green, NXLogFlagInfo, 80);
    report(NXLogFlagInfo, 80, QStringLiteral("f"));

    // The capture still holds everything since it was started, so line a is the first part: six
    // reports and the tail after the last newline make seven.
    const QList<QByteArray> lines = capture.text().split('\n');
    ASSERT_EQ(lines.size(), 7) << capture.text().constData();
    EXPECT_TRUE(lines[1].startsWith(esc + "[34m") && lines[1].endsWith(" b"));
    EXPECT_TRUE(lines[2].startsWith(esc + "[0m" + esc + "[34m") && lines[2].endsWith(" c"));
    EXPECT_TRUE(lines[3].startsWith(esc + "[0m" + esc + "[32m") && lines[3].endsWith(" d"));
    // e has no profile and carries just the reset left by d. f therefore starts straight with its
    // own code, and its reset ends up alone in the last part.
    EXPECT_TRUE(lines[4].startsWith(esc + "[0m") && lines[4].count(esc) == 1);
    EXPECT_TRUE(lines[5].startsWith(esc + "[42m") && lines[5].endsWith(" f"));
    EXPECT_EQ(lines[6], esc + "[0m");
}

TEST_F(TTYLoggerTest, AnUnformattedLineCarriesTimestampProcessAndThreadFieldByField)
{
    auto logger = loggerFor(nullptr, nullptr);
    StderrCapture capture;
    // Built by hand instead of through report, so that the test still holds the message and can
    // compare its timestamp and thread ID with the printed ones.
    auto message = std::make_shared<NXLogMessage>(QStringLiteral("listening on port 8080"), 7,
                                                  NXLogFlagInfo, 80, "f.cpp", "f", 1, nullptr, 0);
    NXLog::queueLogMessage(message, false);

    const QString line = QString::fromUtf8(capture.text());
    // Milliseconds follow a colon, the process name runs up to the bracket, and the thread is one
    // to eight lowercase hex digits. A colour code before the timestamp would not match.
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}) ([^\[]+)\[(\d+):([0-9a-f]{1,8})\] (.*)\n$)"));
    const QRegularExpressionMatch match = form.match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    // The local zone of the test process is Europe/Berlin.
    EXPECT_EQ(
        match.captured(1),
        message->timestamp().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz")));
    EXPECT_EQ(match.captured(2), QStringLiteral("test_log"));
    EXPECT_EQ(match.captured(3), QString::number(::getpid()));
    EXPECT_EQ(match.captured(4), message->threadID());
    EXPECT_EQ(match.captured(5), QStringLiteral("listening on port 8080"));
}

TEST_F(TTYLoggerTest, AFormattedLineIsTheFormattersTextAlone)
{
    auto logger = loggerFor(nullptr, nullptr);
    logger->setLogFormatter(std::make_shared<PrefixFormatter>());
    StderrCapture capture;
    report(NXLogFlagError, 80, QStringLiteral("plain"));
    // A text that ends its own line gets no second newline.
    report(NXLogFlagError, 80, QStringLiteral("ends its line\n"));
    EXPECT_EQ(capture.text(), QByteArray("F:plain\nF:ends its line\n"));
}

TEST_F(TTYLoggerTest, EscapeSequencesInAMessageAreWrittenHarmless)
{
    auto logger = loggerFor("xterm-color", nullptr);
    logger->setLogFormatter(std::make_shared<PrefixFormatter>());
    StderrCapture capture;
    // A request path that would retitle the terminal, clear it and forge a second line.
    report(NXLogFlagInfo, 80,
           QStringLiteral("GET /\x1b]0;owned\x07\x1b[2J?a=1\r\nERROR: forged\ttab \u009b1m\n"));
    EXPECT_EQ(capture.text(),
              QByteArray("F:GET /\\x1b]0;owned\\x07\\x1b[2J?a=1\\x0d\\x0aERROR: forged\ttab "
                         "\\x9b1m\n"));
}

TEST(LogText, TextWithoutControlCharactersIsTheSameString)
{
    const QString text = QStringLiteral("tab\tand ünïcode ✓\n");
    const QString escaped = NXLogText::escapingControlCharacters(text);
    EXPECT_EQ(escaped, text);
    // Compares addresses, not characters: QString shares its data, so equal pointers show that
    // nothing was copied.
    EXPECT_EQ(escaped.constData(), text.constData());
    // Just the last newline ends the line; the one before it is escaped.
    EXPECT_EQ(NXLogText::escapingControlCharacters(QStringLiteral("\n\n")),
              QStringLiteral("\\x0a\n"));
    EXPECT_EQ(NXLogText::escapingControlCharacters(QStringLiteral("\x7f")),
              QStringLiteral("\\x7f"));
}

} // namespace
