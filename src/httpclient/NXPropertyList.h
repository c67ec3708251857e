// NXPropertyList: a flat dictionary written as, and read from, an XML property list: the form
// of the download cache's stored headers. Strings, integers, reals and booleans only.
#pragma once

#include <QByteArray>
#include <QVariantMap>

#include <optional>

namespace NXPropertyList {

// A document holding the dictionary; values of other types are written as their text.
QByteArray dataFromDictionary(const QVariantMap& dictionary);
// The dictionary of a document; nullopt when the document is not a dictionary property list
// of those value types.
std::optional<QVariantMap> dictionaryFromData(const QByteArray& data);

} // namespace NXPropertyList
