// NXContextBlacklistFilterLogFormatter: drops messages of listed contexts, text unchanged.
#pragma once

#include "log/NXLogFormatter.h"
#include "log/NXLoggingContextSet.h"

// Keeps the listed contexts in one set that the editing methods and formatLogMessage share, so a
// change applies to messages formatted after it. While the set is empty, no message is filtered
// out.
class NXContextBlacklistFilterLogFormatter : public NXLogFormatter {
public:
    void addToBlacklist(int32_t context) { contextSet_.addToSet(context); }
    void removeFromBlacklist(int32_t context) { contextSet_.removeFromSet(context); }
    QList<int32_t> blacklist() const { return contextSet_.currentSet(); }
    bool isOnBlacklist(int32_t context) const { return contextSet_.isInSet(context); }
    QString formatLogMessage(const NXLogMessage& message) override;

private:
    NXLoggingContextSet contextSet_;
};
