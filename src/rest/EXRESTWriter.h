// EXRESTWriter: the XML writer operations that REST content and REST messages share: elements,
// value elements, integer arrays, object lists and integer row sets, in the one written form of
// each value. Element names are written unchanged.
#pragma once

#include "rest/EXRESTAdaptor.h"
#include "rest/EXRESTSerializable.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

class EXResultSet;

class EXRESTWriter {
public:
    virtual ~EXRESTWriter() = default;

    void appendStartElement(const QString& name); // "<name>"
    // The attributes are not written: the format carries none of its own.
    void appendStartElement(const QString& name, const QMap<QString, QString>& attributes);
    void appendEndElement(const QString& name); // "</name>"
    void appendElement(const QString& name); // "<name/>"

    // Values without tags.
    void appendStringValue(const QString& value); // a CDATA section; nothing for empty text
    void appendIntegerValue(int64_t value);
    void appendBooleanValue(bool value);
    void appendDateValue(const QDateTime& date); // nothing for an invalid date
    void appendRGBColorValue(int64_t rgb);

    // "<name>" value "</name>", e.g. "<count>3</count>", "<due></due>" for an invalid date.
    void appendValueElementStringValue(const QString& name, const QString& value);
    void appendValueElementIntegerValue(const QString& name, int64_t value);
    void appendValueElementBooleanValue(const QString& name, bool value);
    void appendValueElementDateValue(const QString& name, const QDateTime& date);
    void appendValueElementRGBColorValue(const QString& name, int64_t rgb);

    // One "<element>value</element>" per number, in order: "<id>12</id><id>15</id>".
    void appendIntegerArrayItems(const std::vector<int64_t>& values, const QString& element);
    // "<name>" items "</name>" with the item element `item`.
    void appendArrayElementIntegerValues(const QString& name, const std::vector<int64_t>& values,
        const QString& item = QStringLiteral("int"));

    // Each item of a range of pointers (raw or smart) that is an EXRESTSerializable writes itself
    // through the adaptor, in order; null items and others are skipped.
    template<typename Range>
    void appendObjectArrayItems(const Range& items, EXRESTAdaptor& adaptor)
    {
        for (const auto& item : items) {
            if (const EXRESTSerializable* object = serializable(item))
                appendObject(*object, adaptor);
        }
    }
    template<typename Range>
    void appendArrayElementObjectValues(
        const QString& name, const Range& items, EXRESTAdaptor& adaptor)
    {
        appendStartElement(name);
        appendObjectArrayItems(items, adaptor);
        appendEndElement(name);
    }

    // Per row "<row>", one "<int>cell</int>" per column, "</row>".
    void appendIntegerResultSetItems(const EXResultSet& rows);
    void appendResultSetElement(const QString& name, const EXResultSet& rows);

protected:
    // Appends finished XML text.
    virtual void appendText(const QString& text) = 0;
    // Has the object write itself through the adaptor and appends what it wrote.
    virtual void appendObject(const EXRESTSerializable& object, EXRESTAdaptor& adaptor);

private:
    template<typename Pointer>
    static const EXRESTSerializable* serializable(const Pointer& pointer)
    {
        if (!pointer)
            return nullptr;
        using Object = std::remove_cvref_t<decltype(*pointer)>;
        if constexpr (std::is_base_of_v<EXRESTSerializable, Object>)
            return &*pointer;
        else if constexpr (std::is_polymorphic_v<Object>)
            return dynamic_cast<const EXRESTSerializable*>(&*pointer);
        else
            return nullptr;
    }
};
