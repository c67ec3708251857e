// NXMultipartFormDataParserDelegate: what a multipart parser reports, in body order. Data views
// point into the parser's buffers and are valid during the call only.
#pragma once

#include <QByteArrayView>

class NXMultipartMessageHeader;

class NXMultipartFormDataParserDelegate {
public:
    virtual ~NXMultipartFormDataParserDelegate() = default;

    virtual void processPreambleData(QByteArrayView) { }
    virtual void processStartOfPartWithHeader(const NXMultipartMessageHeader&) { }
    // The part's content in pieces, as it arrives (decoded when a transfer coding is set).
    virtual void processContent(QByteArrayView, const NXMultipartMessageHeader&) { }
    virtual void processEndOfPartWithHeader(const NXMultipartMessageHeader&) { }
    virtual void processEpilogueData(QByteArrayView) { }
};
