// A person types "brivanta --help", "brivanta --version" or a mistyped option in a terminal:
// the answer comes at once, on the right stream with the right exit status, and nothing is
// created in the home folder (no database, no lock, no launcher entry). No display is needed.
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// Every file and folder under the home folder.
QStringList everythingInHome()
{
    QStringList paths;
    QDirIterator it(QDir::homePath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    return paths;
}

} // namespace

TEST(CommandLine, HelpVersionAndUnknownOptionsAnswerAndTouchNothing)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* outputHas; // on standard output; null: standard output stays empty
        const char* errorHas; // on standard error; null: standard error stays empty
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: brivanta", nullptr},
        {{"--verbose", "--help"}, 0, "--verbose", nullptr},
        {{"-h"}, 0, "--version", nullptr},
        {{"--version"}, 0, "Brivanta 0.", nullptr},
        {{"-v"}, 0, "Brivanta 0.", nullptr},
        // Qt's own options with their values are not taken for Brivanta's.
        {{"-platform", "offscreen", "--help"}, 0, "Usage: brivanta", nullptr},
        {{"--frobnicate"}, 2, nullptr, "unknown option '--frobnicate'"},
        {{"-x"}, 2, nullptr, "Usage: brivanta"},
        {{"--helpme"}, 2, nullptr, "unknown option '--helpme'"},
        // Help asked with a typo beside it still helps.
        {{"--frobnicate", "--help"}, 0, "Usage: brivanta", nullptr},
    };
    const QStringList before = everythingInHome();
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.arguments.join(' ')));
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A terminal without any display: the answer must not need one.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(BRIVANTA_APP), c.arguments);
        ASSERT_TRUE(program.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString error = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.exitCode) << qPrintable(error);
        if (c.outputHas)
            EXPECT_TRUE(output.contains(QLatin1String(c.outputHas))) << qPrintable(output);
        else
            EXPECT_TRUE(output.isEmpty()) << qPrintable(output);
        if (c.errorHas)
            EXPECT_TRUE(error.contains(QLatin1String(c.errorHas))) << qPrintable(error);
        else
            EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
        EXPECT_EQ(everythingInHome(), before);
    }
}
