// platform::Error: the application's one failure value: a domain, a numeric code, its texts and,
// where another failure caused it, that underlying error. Every subsystem reports its failures
// as a domain of it (storage "EXStorage", the HTTP client "NXHTTPRequestErrorDomain", the
// application "BVBrivanta", the system "NSPOSIXErrorDomain").
#pragma once

#include <QString>

#include <memory>

namespace platform {

class Error {
public:
    Error() = default;
    Error(QString domain, long code, QString description, QString failureReason = QString(),
          QString recoverySuggestion = QString())
        : domain_(std::move(domain))
        , code_(code)
        , description_(std::move(description))
        , failureReason_(std::move(failureReason))
        , recoverySuggestion_(std::move(recoverySuggestion))
    {
    }

    // A default-constructed error is none: no domain.
    bool isNull() const { return domain_.isEmpty(); }
    const QString& domain() const { return domain_; }
    long code() const { return code_; }
    const QString& localizedDescription() const { return description_; }
    const QString& localizedFailureReason() const { return failureReason_; }
    const QString& localizedRecoverySuggestion() const { return recoverySuggestion_; }
    // The failure that caused this one; null when none.
    const std::shared_ptr<const Error>& underlyingError() const { return underlying_; }

    // This error with `underlying` as its cause (none when `underlying` is null).
    Error causedBy(const Error& underlying) const
    {
        Error error(*this);
        error.underlying_
            = underlying.isNull() ? nullptr : std::make_shared<const Error>(underlying);
        return error;
    }
    Error causedBy(std::shared_ptr<const Error> underlying) const
    {
        Error error(*this);
        error.underlying_ = std::move(underlying);
        return error;
    }

    // The POSIX error of `errnoValue` (domain "NSPOSIXErrorDomain"), with the system's message.
    static Error posix(int errnoValue, const QString& failureReason = QString());

    // Equal in domain, code, texts and cause.
    friend bool operator==(const Error& a, const Error& b)
    {
        return a.domain_ == b.domain_ && a.code_ == b.code_ && a.description_ == b.description_
            && a.failureReason_ == b.failureReason_
            && a.recoverySuggestion_ == b.recoverySuggestion_
            && (a.underlying_ == b.underlying_
                || (a.underlying_ && b.underlying_ && *a.underlying_ == *b.underlying_));
    }

private:
    QString domain_;
    long code_ = 0;
    QString description_;
    QString failureReason_;
    QString recoverySuggestion_;
    std::shared_ptr<const Error> underlying_;
};

} // namespace platform
