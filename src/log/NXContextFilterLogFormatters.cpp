// The two context filters: a null text drops the message.
#include "log/NXContextBlacklistFilterLogFormatter.h"
#include "log/NXContextWhitelistFilterLogFormatter.h"

#include "log/NXLogMessage.h"

QString NXContextWhitelistFilterLogFormatter::formatLogMessage(const NXLogMessage& message)
{
    return isOnWhitelist(message.logContext()) ? message.logMsg() : QString();
}

QString NXContextBlacklistFilterLogFormatter::formatLogMessage(const NXLogMessage& message)
{
    return isOnBlacklist(message.logContext()) ? QString() : message.logMsg();
}
