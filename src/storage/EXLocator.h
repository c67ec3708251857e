// EXLocator: names one stored object (its class tag and object id), the key of the object cache.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

struct EXLocator {
    int64_t descriptorTag = 0;
    int64_t oid = 0;

    friend bool operator==(const EXLocator& a, const EXLocator& b) = default;
    size_t hash() const { return size_t(oid * 100 + descriptorTag); }
    QString description() const
    {
        return QString::asprintf("EXLocator<%d, %ld>", int(descriptorTag), long(oid));
    }
};

template <> struct std::hash<EXLocator> {
    size_t operator()(const EXLocator& locator) const noexcept { return locator.hash(); }
};
