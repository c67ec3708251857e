// NXLoggingContextSet: a thread-safe set of logging contexts, shared by the context filters.
#pragma once

#include <QList>

#include <cstdint>
#include <mutex>
#include <set>

class NXLoggingContextSet {
public:
    void addToSet(int32_t context);
    void removeFromSet(int32_t context);
    bool isInSet(int32_t context) const;
    // The contexts, in no particular order.
    QList<int32_t> currentSet() const;

private:
    mutable std::mutex lock_;
    std::set<int32_t> set_;
};
