// EXRESTArguments: the decoded query arguments of a received REST request, with typed readers.
#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class EXRESTArguments {
public:
    // Name to decoded value; a null value is the marker of a name that came without "=".
    explicit EXRESTArguments(const QMap<QString, QString>& arguments = {}) : arguments_(arguments)
    {
    }

    // All names, sorted without regard to case.
    QStringList sortedKeys() const;

    // The value as it came: nullopt when the name is absent, a null string for a bare name.
    std::optional<QString> stringValueForKey(const QString& key) const;
    // Typed readers take the value untrimmed; a bare name reads like an empty value.
    // -1 when absent; else leading white space, an optional sign and the digits up to the first
    // other character (0 without digits).
    int64_t integerValueForKey(const QString& key) const;
    // True only for exactly "true" or "TRUE".
    bool booleanValueForKey(const QString& key) const;
    // Only "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" (UTC); invalid when absent or in any other form.
    QDateTime dateValueForKey(const QString& key) const;

private:
    QMap<QString, QString> arguments_;
};
