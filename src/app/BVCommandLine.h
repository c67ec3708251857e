// BVCommandLine: what the words after "brivanta" ask for, read before anything starts, so that
// "--help", "--version" and a mistyped option answer at once and touch no file, display or
// running instance.
#pragma once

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
    static BVCommandLine parse(const QStringList& arguments);

    Action action() const { return action_; }
    // The option not understood, as typed; empty unless UnknownOption.
    const QString& unknownOption() const { return unknownOption_; }

    static QString usage();
    static QString versionLine();
    // "brivanta: unknown option '--x'" (localised), for standard error.
    QString errorLine() const;

private:
    Action action_ = Action::Run;
    QString unknownOption_;
};
