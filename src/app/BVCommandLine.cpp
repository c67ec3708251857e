/*
 * Sorts the program's words in one pass from left to right: parse() gives each word to the first
 * rule that fits, which adds a request, skips the word or sets the action. Brivanta's own options
 * are tried before Qt's, and only a dashed word that fits no rule is unknown. Help and version end
 * the pass at once; an unknown option does not, so a later "--help" still wins. errorLine() then
 * names the option that parse() kept.
 */
#include "app/BVCommandLine.h"

#include "values/EXLocalizable.h"
#include "values/NXEnvironment.h"

#include <QRegularExpression>

namespace {

// Options the Qt platform reads itself, without their leading dashes (Qt takes one or two).
// Those of `withValue` take the next word unless written NAME=VALUE.
const QStringList withValue = {
    QStringLiteral("platform"),    QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"), QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"), QStringLiteral("session"),
    QStringLiteral("display"),     QStringLiteral("geometry"),
    QStringLiteral("name"),        QStringLiteral("title"),
    QStringLiteral("visual"),      QStringLiteral("style"),
    QStringLiteral("stylesheet"),  QStringLiteral("qmljsdebugger"),
};
// Compared with the whole word, value included, so "--sync" passes but "--sync=1" counts as
// unknown.
const QStringList withoutValue = {
    QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
    QStringLiteral("dograb"),  QStringLiteral("sync"),        QStringLiteral("ncols"),
    QStringLiteral("cmap"),
};

// The word must start with a dash, since one character is cut in either case: "-style" and
// "--style" both give "style".
QString withoutDashes(const QString& word)
{
    return word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1);
}

// A word that is no option: a link when it starts with a scheme ("name:"), else a file.
BVCommandLine::Request operand(const QString& word)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    const bool link = scheme.match(word).hasMatch();
    return {link ? BVCommandLine::Request::Kind::Link : BVCommandLine::Request::Kind::File, word};
}

} // namespace

BVCommandLine BVCommandLine::parse(const QStringList& arguments)
{
    BVCommandLine line;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments.at(i);
        if (word == QLatin1String("--")) {
            for (++i; i < arguments.size(); ++i)
                line.requests_.append(operand(arguments.at(i)));
            break;
        }
        if (!word.startsWith(u'-') || word == QLatin1String("-")) {
            line.requests_.append(operand(word));
            continue;
        }
        if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
            line.action_ = Action::Help;
            return line;
        }
        if (word == QLatin1String("--version") || word == QLatin1String("-v")) {
            line.action_ = Action::Version;
            return line;
        }
        if (word == QLatin1String("--quick-entry")) {
            line.requests_.append({Request::Kind::QuickEntry, QString()});
            continue;
        }
        if (word == QLatin1String("--add-text")) {
            QString text;
            // Taking the text here keeps the loop from sorting it as a link or file. In
            // "--add-text --quick-entry" the second word stays an option, and the text stays null.
            if (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(u'-'))
                text = arguments.at(++i);
            line.requests_.append({Request::Kind::AddText, text});
            continue;
        }
        if (word.startsWith(QLatin1String("--add-text="))) {
            // 11 is the length of "--add-text=", so the rest is the text even when it starts with
            // a dash.
            line.requests_.append({Request::Kind::AddText, word.mid(11)});
            continue;
        }
        // Every line of the log on standard error; main() takes it.
        if (word == QLatin1String("--verbose"))
            continue;
        // Asked of a running Brivanta by the end-to-end tests (see BVTestProbe).
        if (word.startsWith(QLatin1String("--probe-")))
            continue;
        const QString bare = withoutDashes(word);
        const QString name = bare.section(u'=', 0, 0);
        if (withValue.contains(name)) {
            // "-platform xcb" uses up two words, "-platform=xcb" one. When the value is absent at
            // the end, i passes the last index and the loop simply ends.
            if (!bare.contains(u'='))
                ++i;
            continue;
        }
        if (withoutValue.contains(bare))
            continue;
        // The first unknown option is the one reported: "-x -y" keeps "-x".
        if (line.action_ == Action::Run) {
            line.action_ = Action::UnknownOption;
            line.unknownOption_ = word;
        }
    }
    return line;
}

QString BVCommandLine::usage()
{
    return EXLocalizable::localize(QStringLiteral("CommandLineUsage"));
}

QString BVCommandLine::versionLine()
{
    return QStringLiteral("Brivanta ") + NXEnvironment::applicationVersion();
}

QString BVCommandLine::errorLine() const
{
    return EXLocalizable::localize(QStringLiteral("CommandLineUnknownOption"))
        .arg(unknownOption_);
}
