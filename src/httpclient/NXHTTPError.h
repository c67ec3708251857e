// NXHTTPError: a failure of the HTTP client: the application's one error type (a domain, a
// numeric code, a description and, where one caused it, the underlying error) with the client's
// domains. Shared and immutable, so any thread may read one.
#pragma once

#include "core/Error.h"

#include <QString>

#include <cstdint>
#include <memory>

class NXHTTPError;
// Null means "no error".
using NXHTTPErrorPtr = std::shared_ptr<const NXHTTPError>;

// The domain of every failure of a request and of the gzip coder.
inline const QString NXHTTPRequestErrorDomain = QStringLiteral("NXHTTPRequestErrorDomain");
// The domain of an operating-system error (errno) given as an underlying error.
inline const QString NXPOSIXErrorDomain = QStringLiteral("NXPOSIXErrorDomain");
// The domain of a zlib result given as an underlying error.
inline const QString NXZlibErrorDomain = QStringLiteral("NXZlibErrorDomain");

class NXHTTPError : public platform::Error {
public:
    NXHTTPError(QString domain, int64_t code, QString description, NXHTTPErrorPtr underlying = {},
                QString failureReason = {});

    // A new error of NXHTTPRequestErrorDomain.
    static NXHTTPErrorPtr requestError(int64_t code, const QString& description,
                                       NXHTTPErrorPtr underlying = {});
    // The error of errno `code` with its system text.
    static NXHTTPErrorPtr posixError(int code);
};
