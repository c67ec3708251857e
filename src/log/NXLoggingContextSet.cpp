// One mutex guards the set; every operation is short.
#include "log/NXLoggingContextSet.h"

// Keeps integer contexts in a std::set, so adding one twice or removing an absent one changes
// nothing.
void NXLoggingContextSet::addToSet(int32_t context)
{
    std::lock_guard<std::mutex> lock(lock_);
    set_.insert(context);
}

void NXLoggingContextSet::removeFromSet(int32_t context)
{
    std::lock_guard<std::mutex> lock(lock_);
    set_.erase(context);
}

bool NXLoggingContextSet::isInSet(int32_t context) const
{
    std::lock_guard<std::mutex> lock(lock_);
    return set_.count(context) > 0;
}

QList<int32_t> NXLoggingContextSet::currentSet() const
{
    std::lock_guard<std::mutex> lock(lock_);
    // The list is copied under the lock, so later changes don't reach the caller.
    return QList<int32_t>(set_.begin(), set_.end());
}
