// NXContextWhitelistFilterLogFormatter: passes only messages of listed contexts, text unchanged.
#pragma once

#include "log/NXLogFormatter.h"
#include "log/NXLoggingContextSet.h"

// Keeps the listed contexts in one set that the editing methods and formatLogMessage share, so a
// change applies to messages formatted after it. While the set is empty, each message is dropped.
class NXContextWhitelistFilterLogFormatter : public NXLogFormatter {
public:
    void addToWhitelist(int32_t context) { contextSet_.addToSet(context); }
    void removeFromWhitelist(int32_t context) { contextSet_.removeFromSet(context); }
    QList<int32_t> whitelist() const { return contextSet_.currentSet(); }
    bool isOnWhitelist(int32_t context) const { return contextSet_.isInSet(context); }
    QString formatLogMessage(const NXLogMessage& message) override;

private:
    NXLoggingContextSet contextSet_;
};
