// BVCommandLine: what the words after "brivanta" ask for, read before anything starts, so that
// "--help", "--version" and a mistyped option answer at once and touch no file, display or
// running instance.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class BVCommandLine {
public:
    enum class Action {
        Run, // start (or hand the arguments to the running Brivanta)
        Help, // print usage() on standard output, exit 0
        Version, // print versionLine() on standard output, exit 0
        UnknownOption // print the error and usage() on standard error, exit 2
    };
    // Exit status for an option Brivanta does not know, as command-line programs use.
    static constexpr int UsageExitCode = 2;

    // Reads `arguments` without the program name. Qt's own display and style options (each with
    // its value, in one or two words) and the test probe's "--probe-" options pass; words after
    // "--", and words not starting with "-" (a brivanta: link), are not options.
    // "--add-text" takes the next word as its text unless that starts with "-" (write
    // "--add-text=TEXT" for such a text).
    static BVCommandLine parse(const QStringList& arguments);

    // What a start asks of Brivanta besides running, in the order given. The first start does
    // it once launched; a later one hands its arguments to the running Brivanta, which does it.
    struct Request {
        enum class Kind {
            QuickEntry, // "--quick-entry": the empty quick-entry panel, as the hot key opens it
            AddText, // "--add-text [TEXT]": quick entry with TEXT (or the selection) as notes
            Link, // a word with a scheme ("brivanta://addTask?subject=...")
            File // any other word: a document, which Brivanta refuses
        };
        Kind kind;
        // The text, the link or the file as given; for AddText null when no TEXT followed.
        QString text;
        bool operator==(const Request&) const = default;
    };

    Action action() const { return action_; }
    const QList<Request>& requests() const { return requests_; }
    // The option not understood, as typed; empty unless UnknownOption.
    const QString& unknownOption() const { return unknownOption_; }

    static QString usage();
    static QString versionLine();
    // "brivanta: unknown option '--x'" (localised), for standard error.
    QString errorLine() const;

private:
    Action action_ = Action::Run;
    QString unknownOption_;
    QList<Request> requests_;
};
