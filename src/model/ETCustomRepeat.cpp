/*
 * Judges a repeat rule by its meaningful occurrence bits, which BVCustomRepeatFactory defines for
 * each frequency.
 */
#include "model/ETCustomRepeat.h"

#include "model/BVCustomRepeatFactory.h"

int64_t ETCustomRepeat::validOccurrences() const
{
    return occurrences_ & BVCustomRepeatFactory::validOccurrenceBits(frequency_);
}

bool ETCustomRepeat::hasOccurrences() const
{
    if (frequency_ < 0 || frequency_ > 3 || interval_ < 1)
        return false;
    // Stray bits do not count: a weekly mask with only bit 7 set gives false.
    return frequency_ == 0 || validOccurrences() != 0;
}

QList<int64_t> ETCustomRepeat::occurrenceList() const
{
    return BVCustomRepeatFactory::occurrenceListFromBitmask(occurrences_, frequency_);
}
