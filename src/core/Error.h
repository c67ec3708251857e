// platform::Error: a failure value of a domain with a numeric code and its texts.
#pragma once

#include <QString>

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

    // The POSIX error of `errnoValue` (domain "NSPOSIXErrorDomain"), with the system's message.
    static Error posix(int errnoValue, const QString& failureReason = QString());

private:
    QString domain_;
    long code_ = 0;
    QString description_;
    QString failureReason_;
    QString recoverySuggestion_;
};

} // namespace platform
