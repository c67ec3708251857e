/*
 * Keeps the fields in a plain list searched from the front. Lookups, writes and removal go through
 * indexOf(), so they agree on which field a name means.
 */
#include "httpclient/NXHTTPHeaders.h"

qsizetype NXHTTPHeaders::indexOf(const QString& name) const
{
    for (qsizetype i = 0; i < fields_.size(); ++i) {
        if (fields_[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString NXHTTPHeaders::value(const QString& name) const
{
    const qsizetype index = indexOf(name);
    return index < 0 ? QString() : fields_[index].second;
}

bool NXHTTPHeaders::contains(const QString& name) const
{
    return indexOf(name) >= 0;
}

void NXHTTPHeaders::set(const QString& name, const QString& value)
{
    const qsizetype index = indexOf(name);
    // Appending only when nothing matches keeps names unique: setting "accept" after "Accept"
    // leaves one field.
    if (index < 0)
        fields_.append({name, value});
    else
        fields_[index] = {name, value};
}

void NXHTTPHeaders::remove(const QString& name)
{
    const qsizetype index = indexOf(name);
    if (index >= 0)
        fields_.removeAt(index);
}
