/*
 * Builds the query as encoded text from the start: the typed adders turn their value into text and
 * hand it to addArgumentStringValue, which writes the separators, and parseArguments decodes that
 * text afresh on each call.
 */
#include "rest/EXRESTRequest.h"

#include "rest/EXRESTContent.h"
#include "rest/EXRESTFormat.h"
#include "values/EXURLParser.h"

#include <QStringList>

EXRESTRequest EXRESTRequest::fromPath(const QString& path)
{
    EXRESTRequest request;
    const QStringList parts = path.split(u'?');
    // With two "?", as in "/a/b?x=1?y=2", there are three parts: the query stays null and the
    // method path is "b".
    if (parts.size() == 2)
        request.queryArguments_ = parts.at(1);
    // A split gives at least one piece, so last() has one to take; a path ending in "/" gives an
    // empty method path.
    request.methodPath_ = parts.at(0).split(u'/').last();
    return request;
}

void EXRESTRequest::reset()
{
    methodPath_ = QString();
    queryArguments_ = QString();
}

void EXRESTRequest::addArgumentStringValue(const QString& name, const QString& value)
{
    if (name.isNull())
        return;
    if (queryArguments_.isNull())
        queryArguments_ = QLatin1String("");
    if (!queryArguments_.isEmpty())
        queryArguments_ += u'&';
    queryArguments_ += name;
    const QString encoded = EXURLParser::percentEncodeParameter(value);
    // Null is tested, not empty: an empty encoding gives "name=", a null one the bare "name".
    if (!encoded.isNull()) {
        queryArguments_ += u'=';
        queryArguments_ += encoded;
    }
}

void EXRESTRequest::addArgumentIntegerValue(const QString& name, int64_t value)
{
    addArgumentStringValue(name, EXRESTFormat::integerText(value));
}

void EXRESTRequest::addArgumentBooleanValue(const QString& name, bool value)
{
    addArgumentStringValue(name, EXRESTFormat::booleanText(value));
}

void EXRESTRequest::addArgumentDateValue(const QString& name, const QDateTime& date)
{
    if (date.isValid())
        addArgumentStringValue(name, EXRESTFormat::dateText(date));
}

void EXRESTRequest::addArgumentContent(const QString& name, const EXRESTContent& content)
{
    // Content with nothing in it is the empty text, not a missing value.
    const QString& text = content.content();
    addArgumentStringValue(name, text.isNull() ? QString(QLatin1String("")) : text);
}

EXRESTArguments EXRESTRequest::parseArguments() const
{
    return EXRESTArguments(EXURLParser::parseQuery(queryArguments_));
}
