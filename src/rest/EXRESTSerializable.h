// EXRESTSerializable: what an object implements to travel in REST messages: it names itself and
// its fields to an adaptor, which turns them into XML or finds them in a parsed node.
#pragma once

class EXRESTAdaptor;

class EXRESTSerializable {
public:
    virtual ~EXRESTSerializable() = default;

    // beginObjectWithName, one append per field in a fixed order (every field, also when it is
    // empty or 0), endObjectWithName.
    virtual void writeWithAdaptor(EXRESTAdaptor& adaptor) const = 0;
    // objectValidForName, then one reader per field in the same order, storing each value as it
    // is read; false at the first field whose element is missing, true when all were found.
    virtual bool readWithAdaptor(EXRESTAdaptor& adaptor) = 0;
};
