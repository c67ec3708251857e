// BVCloudAdaptor: the REST adaptor of the cloud service: it renames the entities' model keys to
// the service's hyphenated element names and marks integers, dates and booleans with a "type"
// attribute (dates without a value also with nil="true").
#pragma once

#include "rest/EXRESTAdaptor.h"

class BVCloudAdaptor : public EXRESTAdaptor {
public:
    // Appends the raw start tag <name type="typeInfo"> or, with nilInfo, <name type="typeInfo"
    // nil="true"> to the current content.
    void contentAppendStartElement(const QString& name, const QString& typeInfo, bool nilInfo);

    // Integers carry type "integer" and dates type "datetime" under the translated name;
    // booleans carry type "boolean" under their own key. Strings, doubles and colours are
    // written as the plain adaptor writes them (strings under the translated name).
    void appendInteger(int64_t value, const QString& key) override;
    void appendDate(const QDateTime& date, const QString& key) override;
    void appendBoolean(bool value, const QString& key) override;

    // The element name of a model key: integer, string and date keys of the service's table
    // are renamed, every other key (booleans, doubles, colours, id references) is kept. The
    // readers find their elements through it; attributes are not looked at when reading.
    static QString cloudElementName(const QString& key, ValueKind kind);

protected:
    QString elementNameForKey(const QString& key, ValueKind kind) const override;

private:
    void appendTypedField(const QString& name, const QString& type, bool nil, const QString& text);
};
