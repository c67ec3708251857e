// EXRESTResponse: one REST message as UTF-8 XML bytes: built with the shared writer operations,
// or received, and parsed into a tree of EXRESTNode or read into a flat table.
#pragma once

#include "rest/EXRESTBody.h"
#include "rest/EXRESTNode.h"
#include "rest/EXRESTWriter.h"

#include <QByteArray>

#include <memory>

class EXRESTResponse : public EXRESTWriter {
public:
    // Limits on what parseData accepts: replies come from the network, and a sync reply stays
    // far below each of them.
    static constexpr qsizetype kMaximumDataSize = 32 * 1024 * 1024; // bytes
    static constexpr int kMaximumDepth = 64; // nested elements
    static constexpr qsizetype kMaximumNodes = 1000000; // elements in all
    static constexpr int kMaximumAttributes = 256; // attributes of one element
    // Attributes in all: two per element on average at the element limit (a sync reply carries
    // at most an id, a type and a nil mark on an element), so that a reply of elements full of
    // attributes cannot cost many times its size in memory.
    static constexpr qsizetype kMaximumTotalAttributes = 2 * kMaximumNodes;

    EXRESTResponse() = default;
    explicit EXRESTResponse(const QByteArray& data) : data_(data) { }

    const QByteArray& data() const { return data_; }
    void setData(const QByteArray& data) { data_ = data; }
    void appendData(const QByteArray& bytes) { data_ += bytes; }

    // The root element of the data, or null when the data is empty, is not well-formed XML, has
    // a document type declaration or passes a limit above; a failure is logged, and never gives
    // part of a tree.
    std::unique_ptr<EXRESTNode> parseData() const;
    // The same acceptance and the same elements, texts and values, read into a flat table when
    // the data is in the plain form (no object per element) and into the tree otherwise; the
    // same limits hold for both, and a refusal is logged as parseData logs it.
    EXRESTBody readBody() const;

protected:
    void appendText(const QString& text) override { data_ += text.toUtf8(); }

private:
    QByteArray data_;
};
