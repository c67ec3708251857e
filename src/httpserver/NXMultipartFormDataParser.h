// NXMultipartFormDataParser: a streaming parser of "multipart/form-data" bodies. It is fed the
// body in pieces of any size, as they arrive, and reports the preamble, each part's header,
// content and end, and the epilogue to its delegate without holding the body: at most the
// boundary's length of content (plus an unfinished header block) waits between pieces.
#pragma once

#include "httpserver/NXMultipartFormDataParserDelegate.h"
#include "httpserver/NXMultipartMessageHeader.h"

#include <QByteArray>
#include <QByteArrayMatcher>
#include <QStringConverter>

#include <memory>
#include <optional>

class NXMultipartFormDataParser {
public:
    // Content transfer codings of part content.
    enum ContentEncoding : int32_t { PassThrough = 3, Base64 = 4, QuotedPrintable = 5 };

    // The largest header block a part may have; a longer one fails the body.
    static constexpr qsizetype MaximumHeaderLength = 64 * 1024;

    // Null (with a warning logged) for an empty boundary.
    static std::unique_ptr<NXMultipartFormDataParser>
    parserWithBoundary(const QString& boundary,
                       QStringConverter::Encoding formEncoding = QStringConverter::Utf8);

    explicit NXMultipartFormDataParser(QByteArray boundaryData,
                                       QStringConverter::Encoding formEncoding);

    // Feeds the next piece; false only when a part header cannot be parsed (or grows past
    // MaximumHeaderLength), after which the parser must not be fed again.
    bool appendData(QByteArrayView data);

    void setDelegate(std::weak_ptr<NXMultipartFormDataParserDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }
    QStringConverter::Encoding formEncoding() const { return formEncoding_; }
    void setFormEncoding(QStringConverter::Encoding encoding) { formEncoding_ = encoding; }
    // The coding part content is decoded with; PassThrough unless set.
    int32_t currentEncoding() const { return currentEncoding_; }
    void setCurrentEncoding(int32_t encoding) { currentEncoding_ = encoding; }

    static QByteArray decodedDataFromData(QByteArrayView data, int32_t encoding);
    static QByteArray decodedDataFromQuotedPrintableData(QByteArrayView data);

private:
    enum class Step { Continue, Stop, Fail };

    bool parse(QByteArrayView data, qsizetype offset);
    Step afterBoundary(QByteArrayView data, qsizetype& offset);
    Step skipLineEnd(QByteArrayView data, qsizetype& offset);
    Step readPreamble(QByteArrayView data, qsizetype& offset);
    Step readHeader(QByteArrayView data, qsizetype& offset);
    Step readContent(QByteArrayView data, qsizetype& offset);
    // How many bytes of `content` may go out now without splitting an encoded unit.
    qsizetype deliverableLength(QByteArrayView content) const;
    void deliverContent(QByteArrayView content);
    void keepPending(QByteArrayView data, qsizetype from);

    QByteArray boundaryData_; // "\r\n--" and the boundary
    QByteArrayMatcher boundaryMatcher_;
    QByteArrayMatcher firstBoundaryMatcher_; // the first boundary has no line end before it
    QByteArray pending_;
    std::optional<NXMultipartMessageHeader> currentHeader_;
    bool waitingForCRLF_ = false;
    bool reachedEpilogue_ = false;
    bool processedPreamble_ = false;
    bool checkForContentEnd_ = false;
    std::weak_ptr<NXMultipartFormDataParserDelegate> delegate_;
    int32_t currentEncoding_ = PassThrough;
    QStringConverter::Encoding formEncoding_;
};
