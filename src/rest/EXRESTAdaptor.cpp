/*
 * Moves objects to and from REST XML by handing control to the object itself. writeObject and
 * readObject place the target content or source element in a slot, and the object then calls back
 * the append or valid methods. Writers turn their value into text and end in appendField; readers
 * find their child through subNodeForKey. Both ask elementNameForKey for the element name, so one
 * override in a subclass renames a field in both directions.
 */
#include "rest/EXRESTAdaptor.h"

#include "rest/EXRESTContent.h"
#include "rest/EXRESTElement.h"
#include "rest/EXRESTFormat.h"
#include "rest/EXRESTNode.h"
#include "rest/EXRESTSerializable.h"

namespace {

// Sets a slot for the length of one call and puts back what it held, so that an object may
// write or read a nested object through the same adaptor.
template<typename T>
class CurrentScope {
public:
    // previous_ takes the old pointer before the body overwrites the slot. The slot is held by
    // reference, so the change reaches the adaptor's own member.
    CurrentScope(T*& slot, T* value) : slot_(slot), previous_(slot) { slot_ = value; }
    // Runs on an exception too, so the adaptor is not left pointing at a local of a finished call.
    ~CurrentScope() { slot_ = previous_; }
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

private:
    T*& slot_;
    T* previous_;
};

} // namespace

EXRESTAdaptor::~EXRESTAdaptor() = default;

void EXRESTAdaptor::writeObject(const EXRESTSerializable& object, EXRESTContent& content)
{
    CurrentScope<EXRESTContent> scope(content_, &content);
    object.writeWithAdaptor(*this);
}

bool EXRESTAdaptor::readObject(EXRESTSerializable& object, const EXRESTNode* node)
{
    // The temporary element lives until the full expression ends, so the pointer the other
    // overload stores stays good for the whole read.
    return readObject(object, EXRESTElement(node));
}

bool EXRESTAdaptor::readObject(EXRESTSerializable& object, const EXRESTElement& element)
{
    // Returns before the slots change, so a nested read of a missing child leaves the outer read
    // where it was.
    if (element.isNull())
        return false;
    CurrentScope<const EXRESTElement> scope(element_, &element);
    // The cursor is a position among this element's children, so each element needs its own; after
    // a nested read the outer cursor resumes unchanged. Declared before its scope, it outlives the
    // slot that points at it.
    EXRESTChildCursor cursor;
    CurrentScope<EXRESTChildCursor> cursorScope(cursor_, &cursor);
    return object.readWithAdaptor(*this);
}

void EXRESTAdaptor::beginObjectWithName(const QString& name)
{
    if (content_)
        content_->appendStartElement(name);
}

void EXRESTAdaptor::appendInteger(int64_t value, const QString& key)
{
    appendField(key, ValueKind::Integer, EXRESTFormat::integerText(value));
}

void EXRESTAdaptor::appendDouble(double value, const QString& key)
{
    appendField(key, ValueKind::Double, EXRESTFormat::doubleText(value));
}

void EXRESTAdaptor::appendString(const QString& value, const QString& key)
{
    // appendField adds text as it is, so the CDATA section is what keeps "<" and "&" in the value
    // from being read as markup.
    appendField(key, ValueKind::String, EXRESTFormat::cdataText(value));
}

void EXRESTAdaptor::appendRGBColor(int64_t rgb, const QString& key)
{
    // Only the low 24 bits travel: 0x1000001 is written as "#000001".
    appendField(key, ValueKind::RGBColor, EXRESTFormat::rgbColorText(rgb));
}

void EXRESTAdaptor::appendDate(const QDateTime& date, const QString& key)
{
    // An invalid date skips dateForPeer, so overrides receive valid dates only; the element itself
    // is still written.
    appendField(key, ValueKind::Date,
        date.isValid() ? EXRESTFormat::dateText(dateForPeer(date)) : QString());
}

void EXRESTAdaptor::appendBoolean(bool value, const QString& key)
{
    appendField(key, ValueKind::Boolean, EXRESTFormat::booleanText(value));
}

void EXRESTAdaptor::endObjectWithName(const QString& name)
{
    if (content_)
        content_->appendEndElement(name);
}

bool EXRESTAdaptor::objectValidForName(const QString& name) const
{
    return element_ && element_->name() == name;
}

bool EXRESTAdaptor::objectValidForNameGetId(const QString& name, int64_t* id) const
{
    // Stored before the name is compared, so *id is set even when the answer is false.
    if (id)
        *id = element_ ? element_->idAttribute() : 0;
    return objectValidForName(name);
}

int64_t EXRESTAdaptor::integerValid(bool& valid, const QString& key) const
{
    const EXRESTElement child = subNodeForKey(key, ValueKind::Integer);
    valid = !child.isNull();
    return valid ? child.integerValueFromContent() : 0;
}

int64_t EXRESTAdaptor::bitmaskValid(bool& valid, const QString& key) const
{
    // Has the same kind as integerValid, so a renamed key is found by both; only the conversion
    // differs. "4294967295" reads as -1 here and as 2147483647 there.
    const EXRESTElement child = subNodeForKey(key, ValueKind::Integer);
    valid = !child.isNull();
    return valid ? child.bitPatternValueFromContent() : 0;
}

double EXRESTAdaptor::doubleValid(bool& valid, const QString& key) const
{
    const EXRESTElement child = subNodeForKey(key, ValueKind::Double);
    valid = !child.isNull();
    return valid ? child.doubleValueFromContent() : 0.0;
}

QString EXRESTAdaptor::stringValid(bool& valid, const QString& key) const
{
    const EXRESTElement child = subNodeForKey(key, ValueKind::String);
    valid = !child.isNull();
    return valid ? child.stringValueFromContent() : QString();
}

int64_t EXRESTAdaptor::rgbColorValid(bool& valid, const QString& key) const
{
    const EXRESTElement child = subNodeForKey(key, ValueKind::RGBColor);
    valid = !child.isNull();
    return valid ? child.rgbColorValueFromContent() : 0;
}

QDateTime EXRESTAdaptor::dateValid(bool& valid, const QString& key) const
{
    const EXRESTElement child = subNodeForKey(key, ValueKind::Date);
    valid = !child.isNull();
    if (!valid)
        return QDateTime();
    const QDateTime date = child.dateValueFromContent();
    // Unreadable text gives an invalid date that bypasses dateFromPeer, while `valid` stays true
    // because the element exists.
    return date.isValid() ? dateFromPeer(date) : date;
}

bool EXRESTAdaptor::booleanValid(bool& valid, const QString& key) const
{
    const EXRESTElement child = subNodeForKey(key, ValueKind::Boolean);
    valid = !child.isNull();
    return valid && child.booleanValueFromContent();
}

int64_t EXRESTAdaptor::idRefValid(bool& valid, const QString& key) const
{
    // Converted as integerValid does; the separate kind lets a subclass give references other
    // element names.
    const EXRESTElement child = subNodeForKey(key, ValueKind::IdRef);
    valid = !child.isNull();
    return valid ? child.integerValueFromContent() : 0;
}

QString EXRESTAdaptor::elementNameForKey(const QString& key, ValueKind) const
{
    return key;
}

QDateTime EXRESTAdaptor::dateForPeer(const QDateTime& date) const
{
    return date;
}

QDateTime EXRESTAdaptor::dateFromPeer(const QDateTime& date) const
{
    return date;
}

void EXRESTAdaptor::appendField(const QString& key, ValueKind kind, const QString& text)
{
    if (!content_)
        return;
    content_->appendValueElement(elementNameForKey(key, kind), text);
}

EXRESTElement EXRESTAdaptor::subNodeForKey(const QString& key, ValueKind kind) const
{
    if (!element_)
        return EXRESTElement();
    // Moves the cursor although the method is const, since the adaptor holds only a pointer to it.
    // The order of an object's reads therefore affects speed, not results.
    return cursor_ ? element_->subNodeNamed(elementNameForKey(key, kind), *cursor_)
                   : element_->subNodeNamed(elementNameForKey(key, kind));
}
