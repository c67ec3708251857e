/*
 * Answers questions about the version, the desktop flag and the user's locale. Each version number
 * is parsed afresh from applicationVersion(), so a version set later on QCoreApplication shows at
 * the next call. The desktop flag is the one value kept here, atomic because threads may set and
 * read it at once.
 */
#include "values/NXEnvironment.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <unicode/locid.h>

#include <atomic>

#ifndef BRIVANTA_VERSION
#define BRIVANTA_VERSION "0"
#endif

namespace {

std::atomic<bool> desktop{false};

// The leading integer of the piece, as a number's text reads ("12b" is 12, "" is 0).
int64_t versionNumber(int piece)
{
    const QStringList pieces = NXEnvironment::applicationVersion().split(u'.');
    if (piece >= pieces.size())
        return 0;
    // An optional sign and then digits are kept: "-3b" gives -3. For "b12" nothing is left, and
    // toLongLong() answers 0 for text it cannot read.
    const QString text = pieces.at(piece).trimmed();
    qsizetype end = 0;
    if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
        ++end;
    while (end < text.size() && text[end] >= u'0' && text[end] <= u'9')
        ++end;
    return QLocale::c().toLongLong(text.left(end));
}

} // namespace

QString NXEnvironment::applicationVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral(BRIVANTA_VERSION) : version;
}

int64_t NXEnvironment::applicationMajorVersionNumber()
{
    return versionNumber(0);
}

int64_t NXEnvironment::applicationMinorVersionNumber()
{
    return versionNumber(1);
}

int64_t NXEnvironment::applicationBuildVersionNumber()
{
    return versionNumber(2);
}

void NXEnvironment::setDesktop(bool value)
{
    desktop.store(value);
}

bool NXEnvironment::isDesktop()
{
    return desktop.load();
}

QString NXEnvironment::userLocaleIdentifier()
{
    return QString::fromLatin1(icu::Locale::getDefault().getName());
}

QString NXEnvironment::userLanguageCode()
{
    return QLocale::system().uiLanguages().value(0);
}
