// NXHTTPHeaders: the header fields of one HTTP message, in the order they were first set, with
// names compared without regard to case, as HTTP does.
#pragma once

#include <QList>
#include <QString>

#include <utility>

class NXHTTPHeaders {
public:
    using Field = std::pair<QString, QString>;

    // Null when there is no such field.
    QString value(const QString& name) const;
    bool contains(const QString& name) const;
    // Replaces the value of a field of that name (keeping its place and taking the new spelling
    // of the name), else appends one.
    void set(const QString& name, const QString& value);
    void remove(const QString& name);
    void clear() { fields_.clear(); }

    const QList<Field>& fields() const { return fields_; }
    bool isEmpty() const { return fields_.isEmpty(); }
    qsizetype size() const { return fields_.size(); }

    friend bool operator==(const NXHTTPHeaders&, const NXHTTPHeaders&) = default;

private:
    qsizetype indexOf(const QString& name) const;

    QList<Field> fields_;
};
