// EXRESTSerializable: what an object implements to travel in REST messages: it names itself and
// its fields to an adaptor, which turns them into XML or finds them in a parsed node.
#pragma once

class EXRESTAdaptor;

// Marks the implementations of writeWithAdaptor and readWithAdaptor. The adaptor's type
// information is emitted by the REST message layer (src/sync), above the entities; the
// sanitizer's dynamic type check of calls through the adaptor would tie every program that links
// the entities to that layer, so the sync forms are exempt from that one check.
#define EX_REST_FORM __attribute__((no_sanitize("vptr")))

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
