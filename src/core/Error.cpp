// POSIX errors with the system's message text.
#include "core/Error.h"

#include <cstring>

namespace platform {

Error Error::posix(int errnoValue, const QString& failureReason)
{
    char buffer[256];
    const char* text = strerror_r(errnoValue, buffer, sizeof buffer);
    return Error(QStringLiteral("NSPOSIXErrorDomain"), errnoValue, QString::fromLocal8Bit(text),
                 failureReason);
}

} // namespace platform
