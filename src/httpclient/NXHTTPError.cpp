/*
 * Builds the client's immutable errors. Both factories end in the constructor, which makes a
 * platform error, attaches the cause and hands the result to the base class.
 */
#include "httpclient/NXHTTPError.h"

#include <cstring>

// The cause is attached to a temporary base error first, because the base is fixed once this
// object exists.
NXHTTPError::NXHTTPError(QString domain, int64_t code, QString description,
                         NXHTTPErrorPtr underlying, QString failureReason)
    : platform::Error(platform::Error(std::move(domain), long(code), std::move(description),
                                      std::move(failureReason))
                          .causedBy(std::shared_ptr<const platform::Error>(std::move(underlying))))
{
}

NXHTTPErrorPtr NXHTTPError::requestError(int64_t code, const QString& description,
                                         NXHTTPErrorPtr underlying)
{
    return std::make_shared<const NXHTTPError>(NXHTTPRequestErrorDomain, code, description,
                                               std::move(underlying));
}

NXHTTPErrorPtr NXHTTPError::posixError(int code)
{
    // A local buffer is enough, since the text is copied into a QString before returning.
    char buffer[256];
    // The GNU strerror_r answers the text, which may or may not be the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return std::make_shared<const NXHTTPError>(NXPOSIXErrorDomain, code,
                                               QString::fromLocal8Bit(text));
}
