// NXHTTPError: an error value of the HTTP client: a domain, a numeric code, a description and,
// where one caused it, the underlying error. Shared and immutable, so any thread may read one.
#pragma once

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

class NXHTTPError {
public:
    NXHTTPError(QString domain, int64_t code, QString description, NXHTTPErrorPtr underlying = {},
                QString failureReason = {});

    // A new error of NXHTTPRequestErrorDomain.
    static NXHTTPErrorPtr requestError(int64_t code, const QString& description,
                                       NXHTTPErrorPtr underlying = {});
    // The error of errno `code` with its system text.
    static NXHTTPErrorPtr posixError(int code);

    const QString& domain() const { return domain_; }
    int64_t code() const { return code_; }
    const QString& localizedDescription() const { return description_; }
    // Null when none.
    const QString& localizedFailureReason() const { return failureReason_; }
    // Null when none.
    const NXHTTPErrorPtr& underlyingError() const { return underlying_; }

private:
    QString domain_;
    int64_t code_;
    QString description_;
    NXHTTPErrorPtr underlying_;
    QString failureReason_;
};
