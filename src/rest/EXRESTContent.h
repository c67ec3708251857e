// EXRESTContent: XML text built element by element, for a request argument, a message body or
// one object an adaptor writes.
#pragma once

#include "rest/EXRESTWriter.h"

#include <QString>

class EXRESTContent : public EXRESTWriter {
public:
    EXRESTContent() = default;

    const QString& content() const { return content_; }

    // The text as it is, unescaped: the caller answers for it being XML.
    void appendRawString(const QString& text) { content_ += text; }
    // "<name>text</name>", `text` as it is (the caller escapes it), written in place.
    void appendValueElement(const QString& name, const QString& text);
    // Room for `size` characters, so that text built element by element grows in few steps.
    void reserve(qsizetype size) { content_.reserve(size); }
    // "%f": six digits after the point.
    void appendDoubleValue(double value);
    void appendValueElementDoubleValue(const QString& name, double value);

protected:
    void appendText(const QString& text) override { content_ += text; }
    void appendObject(const EXRESTSerializable& object, EXRESTAdaptor& adaptor) override;

private:
    QString content_;
};
