/*
 * Looks arguments up by exact, case-sensitive name and converts their text through EXRESTFormat at
 * each call, keeping no parsed values.
 */
#include "rest/EXRESTArguments.h"

#include "rest/EXRESTFormat.h"

#include <algorithm>

QStringList EXRESTArguments::sortedKeys() const
{
    QStringList keys = arguments_.keys();
    // The map yields keys in case-sensitive order and the stable sort keeps it for names equal but
    // for case: "ID" stays before "id".
    std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return keys;
}

std::optional<QString> EXRESTArguments::stringValueForKey(const QString& key) const
{
    const auto it = arguments_.constFind(key);
    if (it == arguments_.cend())
        return std::nullopt;
    return it.value();
}

int64_t EXRESTArguments::integerValueForKey(const QString& key) const
{
    const auto it = arguments_.constFind(key);
    if (it == arguments_.cend())
        return -1;
    return EXRESTFormat::integerFromArgumentText(it.value());
}

bool EXRESTArguments::booleanValueForKey(const QString& key) const
{
    // An absent name gives a null string, which matches neither accepted spelling.
    return EXRESTFormat::booleanFromText(arguments_.value(key));
}

QDateTime EXRESTArguments::dateValueForKey(const QString& key) const
{
    return EXRESTFormat::dateFromArgumentText(arguments_.value(key));
}
