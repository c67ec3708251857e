// EXRESTAdaptor: writes objects into REST XML and reads them back, field by field, for objects
// that implement EXRESTSerializable. The plain adaptor names each field's element by its key;
// subclasses rename keys, add type attributes or shift dates without the objects knowing.
// The entities of the data model write and read themselves through it; the REST layer sits below
// them.
#pragma once

#include "rest/EXRESTTable.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

class EXRESTContent;
class EXRESTElement;
class EXRESTNode;
class EXRESTSerializable;

// Every operation an object calls is virtual. One thread at a time; the current content or node
// exists only during one writeObject or readObject, so one adaptor serves any number of objects
// in turn. Outside such a call writers do nothing and readers find nothing.
class EXRESTAdaptor {
public:
    // The kind of value a key names, for subclasses that rename keys per kind.
    enum class ValueKind { Integer, Double, String, RGBColor, Date, Boolean, IdRef };

    EXRESTAdaptor() = default;
    virtual ~EXRESTAdaptor();
    EXRESTAdaptor(const EXRESTAdaptor&) = delete;
    EXRESTAdaptor& operator=(const EXRESTAdaptor&) = delete;

    // Makes `content` current and has the object write itself into it.
    void writeObject(const EXRESTSerializable& object, EXRESTContent& content);
    // Makes `node` current and answers the object's own read; false for a null node.
    bool readObject(EXRESTSerializable& object, const EXRESTNode* node);
    // The same for an element of a tree or a table; false for the null element.
    bool readObject(EXRESTSerializable& object, const EXRESTElement& element);

    // Writing: value first, key second; each field becomes "<key>value</key>".
    virtual void beginObjectWithName(const QString& name); // "<name>"
    virtual void appendInteger(int64_t value, const QString& key);
    virtual void appendDouble(double value, const QString& key);
    // Nothing between the tags for null or empty text.
    virtual void appendString(const QString& value, const QString& key);
    virtual void appendRGBColor(int64_t rgb, const QString& key);
    // Nothing between the tags for an invalid (absent) date.
    virtual void appendDate(const QDateTime& date, const QString& key);
    virtual void appendBoolean(bool value, const QString& key);
    virtual void endObjectWithName(const QString& name); // "</name>"

    // Reading: whether the current node is the element `name`.
    virtual bool objectValidForName(const QString& name) const;
    // The same, and stores the node's "id" attribute (0 when absent or no number) in *id when
    // id is not null.
    virtual bool objectValidForNameGetId(const QString& name, int64_t* id) const;
    // Each reader looks for the first child of the current node named by the key: `valid` says
    // whether it exists; its typed value is answered, or the type's zero (0, 0, null, 0, invalid,
    // false, 0) when it is missing. A present but unreadable value reads as the element reader
    // gives it (0, null, -1 for a colour, invalid, false) and stays valid.
    virtual int64_t integerValid(bool& valid, const QString& key) const;
    // An integer field that holds a bit mask: read as a 32-bit pattern, not clamped.
    virtual int64_t bitmaskValid(bool& valid, const QString& key) const;
    virtual double doubleValid(bool& valid, const QString& key) const;
    virtual QString stringValid(bool& valid, const QString& key) const;
    virtual int64_t rgbColorValid(bool& valid, const QString& key) const;
    virtual QDateTime dateValid(bool& valid, const QString& key) const;
    virtual bool booleanValid(bool& valid, const QString& key) const;
    virtual int64_t idRefValid(bool& valid, const QString& key) const;

protected:
    // The content being written, or null outside writeObject.
    EXRESTContent* content() const { return content_; }
    // The element being read, or null outside readObject.
    const EXRESTElement* element() const { return element_; }

    // The element name under which the field `key` of that kind travels; the key itself here.
    virtual QString elementNameForKey(const QString& key, ValueKind kind) const;
    // The date as written to, and as read from, the peer; unchanged here.
    virtual QDateTime dateForPeer(const QDateTime& date) const;
    virtual QDateTime dateFromPeer(const QDateTime& date) const;

    // Writes "<element>" text "</element>" into the current content, element named by the key.
    void appendField(const QString& key, ValueKind kind, const QString& text);
    // The first child of the current element named for the key, or the null element.
    EXRESTElement subNodeForKey(const QString& key, ValueKind kind) const;

private:
    EXRESTContent* content_ = nullptr;
    const EXRESTElement* element_ = nullptr;
    // Where the reads of the current element's fields stand among its children.
    EXRESTChildCursor* cursor_ = nullptr;
};
