#include "rest/EXRESTContent.h"

#include "rest/EXRESTFormat.h"

void EXRESTContent::appendDoubleValue(double value)
{
    content_ += EXRESTFormat::doubleText(value);
}

void EXRESTContent::appendValueElementDoubleValue(const QString& name, double value)
{
    content_ += EXRESTFormat::valueElement(name, EXRESTFormat::doubleText(value));
}

void EXRESTContent::appendObject(const EXRESTSerializable& object, EXRESTAdaptor& adaptor)
{
    adaptor.writeObject(object, *this);
}
