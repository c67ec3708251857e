/*
 * Appends formatted values and whole objects to the end of one growing string.
 */
#include "rest/EXRESTContent.h"

#include "rest/EXRESTFormat.h"

void EXRESTContent::appendDoubleValue(double value)
{
    content_ += EXRESTFormat::doubleText(value);
}

void EXRESTContent::appendValueElement(const QString& name, const QString& text)
{
    EXRESTFormat::appendValueElement(content_, name, text);
}

void EXRESTContent::appendValueElementDoubleValue(const QString& name, double value)
{
    appendValueElement(name, EXRESTFormat::doubleText(value));
}

void EXRESTContent::appendObject(const EXRESTSerializable& object, EXRESTAdaptor& adaptor)
{
    // The adaptor makes this content current, so the object's fields land here, after the text
    // already written.
    adaptor.writeObject(object, *this);
}
