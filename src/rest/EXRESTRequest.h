// EXRESTRequest: one REST request: a method path, a query string built argument by argument
// (names as given, values percent-encoded) and an optional XML body in the inherited data.
#pragma once

#include "rest/EXRESTArguments.h"
#include "rest/EXRESTResponse.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

class EXRESTContent;

class EXRESTRequest : public EXRESTResponse {
public:
    // No method path, no query, empty body.
    EXRESTRequest() = default;
    explicit EXRESTRequest(const QString& methodPath) : methodPath_(methodPath) { }
    // A received request URI path with an optional query: the query is the part after "?" when
    // there is exactly one "?", else there is none; the method path is the last "/" piece of the
    // part before it ("/a/b/sync.beginBinding?x=1" gives "sync.beginBinding" and "x=1").
    static EXRESTRequest fromPath(const QString& path);

    // Null or empty: none.
    const QString& methodPath() const { return methodPath_; }
    void setMethodPath(const QString& methodPath) { methodPath_ = methodPath; }
    // The encoded "name=value" pairs joined by "&"; null until the first argument.
    const QString& queryArguments() const { return queryArguments_; }
    void setQueryArguments(const QString& query) { queryArguments_ = query; }
    // Method path and query back to null; the body stays.
    void reset();

    // Appends "name=value" ("&" before it unless first). Nothing for a null name; a null value
    // appends the bare name.
    void addArgumentStringValue(const QString& name, const QString& value);
    void addArgumentIntegerValue(const QString& name, int64_t value);
    void addArgumentBooleanValue(const QString& name, bool value);
    // Nothing at all, not even the name, for an invalid date.
    void addArgumentDateValue(const QString& name, const QDateTime& date);
    // The content's XML text as the value.
    void addArgumentContent(const QString& name, const EXRESTContent& content);

    // The query decoded: "+" as a blank, percent escapes decoded (malformed ones kept as they
    // are), a later name replacing an earlier one; empty without a query.
    EXRESTArguments parseArguments() const;

private:
    QString methodPath_;
    QString queryArguments_;
};
