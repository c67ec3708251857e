/*
 * Cuts a multipart body that arrives in pieces into preamble, part headers, part content and
 * epilogue, and reports them to the delegate as it goes. appendData joins a piece to the bytes
 * held back earlier, and parse then runs one step function after another, chosen by the state
 * flags and by whether a part header is present. A step moves the offset on and continues, or
 * stores the unread tail in pending_ and stops until more data comes. That tail is what lets a
 * boundary split between two pieces be found.
 */
#include "httpserver/NXMultipartFormDataParser.h"

#include "httpserver/NXData.h"
#include "log/NXLogReport.h"

namespace {

constexpr int kNXLogSourceLevel = NXLogLevelWarning;

constexpr QByteArrayView LineEnd("\r\n");
constexpr QByteArrayView BlankLine("\r\n\r\n");

bool isBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
        || c == '/' || c == '=';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

} // namespace

std::unique_ptr<NXMultipartFormDataParser>
NXMultipartFormDataParser::parserWithBoundary(const QString& boundary,
                                              QStringConverter::Encoding formEncoding)
{
    if (boundary.isEmpty()) {
        NX_LOG_WARN("NXMultipartFormDataParser: init with zero boundary");
        return nullptr;
    }
    return std::make_unique<NXMultipartFormDataParser>("\r\n--" + boundary.toLatin1(),
                                                       formEncoding);
}

// The initializers read the member, not the parameter it was moved from, so boundaryData_ must
// stay declared before both matchers. firstBoundaryMatcher_ leaves out the CRLF, since the first
// boundary may open the body.
NXMultipartFormDataParser::NXMultipartFormDataParser(QByteArray boundaryData,
                                                     QStringConverter::Encoding formEncoding)
    : boundaryData_(std::move(boundaryData)), boundaryMatcher_(boundaryData_),
      firstBoundaryMatcher_(boundaryData_.mid(2)), formEncoding_(formEncoding)
{
}

bool NXMultipartFormDataParser::appendData(QByteArrayView piece)
{
    // Four bytes are just the "\r\n--" prefix with no boundary behind it; the public constructor
    // takes such data unchecked.
    if (boundaryData_.size() <= 4) {
        NX_LOG_ERROR("NXMultipartFormDataParser: Trying to parse multipart without specifying a "
                     "valid boundary");
        return false;
    }
    const qsizetype m = boundaryData_.size();
    // Within plain content, the bytes held back only need the start of the new piece to tell
    // whether a boundary begins in them: then the piece is read where it lies, not copied.
    if (!pending_.isEmpty() && pending_.size() <= m && piece.size() > m && currentHeader_
        && !checkForContentEnd_ && !waitingForCRLF_ && currentEncoding_ != Base64
        && currentEncoding_ != QuotedPrintable
        && boundaryMatcher_.indexIn(pending_ + piece.first(m).toByteArray()) < 0) {
        // A boundary starting in pending_ could reach at most m - 1 bytes into the piece, and m of
        // them were searched, so the held bytes are certainly content.
        deliverContent(pending_);
        pending_.clear();
        return parse(piece, 0);
    }
    QByteArrayView data = piece;
    if (!pending_.isEmpty()) {
        pending_.append(piece);
        // From here data is a view on pending_, so pending_ must stay unchanged until keepPending
        // replaces it when a step stops.
        data = pending_;
    }
    return parse(data, 0);
}

bool NXMultipartFormDataParser::parse(QByteArrayView data, qsizetype offset)
{
    // The order of the tests matters. After the closing boundary waitingForCRLF_ and
    // reachedEpilogue_ are both set, so the rest of that line is skipped before the epilogue
    // begins. No header is present then, so the epilogue test must also precede the header test.
    for (;;) {
        Step step;
        if (checkForContentEnd_) {
            step = afterBoundary(data, offset);
        } else if (waitingForCRLF_) {
            step = skipLineEnd(data, offset);
        } else if (!processedPreamble_) {
            step = readPreamble(data, offset);
        } else if (reachedEpilogue_) {
            if (offset < data.size())
                if (auto delegate = delegate_.lock())
                    delegate->processEpilogueData(data.sliced(offset));
            keepPending(data, data.size());
            return true;
        } else if (!currentHeader_) {
            step = readHeader(data, offset);
        } else {
            step = readContent(data, offset);
        }
        if (step == Step::Stop)
            return true;
        if (step == Step::Fail)
            return false;
    }
}

// Tells a closing boundary, followed by "--", from one that opens another part. Both bytes are
// needed for that; with fewer, the flag stays set and the next piece resumes here.
NXMultipartFormDataParser::Step
NXMultipartFormDataParser::afterBoundary(QByteArrayView data, qsizetype& offset)
{
    if (data.size() - offset < 2) {
        keepPending(data, offset);
        return Step::Stop;
    }
    checkForContentEnd_ = false;
    waitingForCRLF_ = true;
    if (data.sliced(offset, 2) == "--") {
        reachedEpilogue_ = true;
        offset += 2;
    }
    return Step::Continue;
}

NXMultipartFormDataParser::Step
NXMultipartFormDataParser::skipLineEnd(QByteArrayView data, qsizetype& offset)
{
    const qsizetype end = data.indexOf(LineEnd, offset);
    if (end < 0) {
        // A final CR may be the first half of the line end.
        keepPending(data, data.endsWith('\r') ? data.size() - 1 : data.size());
        return Step::Stop;
    }
    offset = end + 2;
    waitingForCRLF_ = false;
    return Step::Continue;
}

NXMultipartFormDataParser::Step
NXMultipartFormDataParser::readPreamble(QByteArrayView data, qsizetype& offset)
{
    const qsizetype length = boundaryData_.size() - 2;
    const auto delegate = delegate_.lock();
    const qsizetype found = firstBoundaryMatcher_.indexIn(data, offset);
    if (found < 0) {
        // The last length bytes may begin a boundary and are held back: with the 5-byte "--AaB"
        // and 20 bytes of preamble, 15 go out and 5 wait. With less data than that, max keeps the
        // result from falling before offset.
        const qsizetype keep = std::max(offset, data.size() - length);
        if (keep > offset && delegate)
            delegate->processPreambleData(data.sliced(offset, keep - offset));
        keepPending(data, keep);
        return Step::Stop;
    }
    if (found > offset && delegate)
        delegate->processPreambleData(data.sliced(offset, found - offset));
    processedPreamble_ = true;
    waitingForCRLF_ = true;
    offset = found + length;
    return Step::Continue;
}

NXMultipartFormDataParser::Step
NXMultipartFormDataParser::readHeader(QByteArrayView data, qsizetype& offset)
{
    // A part without fields has its blank line right away.
    const QByteArrayView rest = data.sliced(offset);
    // The -2 makes the arithmetic below fit an empty block: first(0) is empty and offset moves by
    // 2, past the single CRLF. For "A: b\r\n\r\n" end is 4, so the header gets 6 bytes and offset
    // moves by 8.
    qsizetype end = rest.startsWith(LineEnd) ? -2 : rest.indexOf(BlankLine);
    if (end == -1 || end + 2 > MaximumHeaderLength) {
        // Wait while the blank line could still come within the limit (it may start in the
        // last three bytes).
        if (end == -1 && rest.size() <= MaximumHeaderLength + 1) {
            keepPending(data, offset);
            return Step::Stop;
        }
        NX_LOG_ERROR("NXMultipartFormDataParser: NXMultipartFormDataParser: wrong input format, "
                     "coulnd't get a valid header");
        return Step::Fail;
    }
    currentHeader_.emplace(rest.first(end + 2), formEncoding_);
    offset += end + 4;
    if (auto delegate = delegate_.lock())
        delegate->processStartOfPartWithHeader(*currentHeader_);
    return Step::Continue;
}

NXMultipartFormDataParser::Step
NXMultipartFormDataParser::readContent(QByteArrayView data, qsizetype& offset)
{
    const qsizetype m = boundaryData_.size();
    const qsizetype found = boundaryMatcher_.indexIn(data, offset);
    if (found >= 0) {
        // The part ends here, so its remainder goes out whole, without asking deliverableLength.
        // The CRLF before the dashes belongs to the boundary and is not delivered.
        if (found > offset)
            deliverContent(data.sliced(offset, found - offset));
        if (auto delegate = delegate_.lock())
            delegate->processEndOfPartWithHeader(*currentHeader_);
        // Reset only after the delegate call, which was given a reference to it. Without a header,
        // parse reads a new header block next.
        currentHeader_.reset();
        offset = found + m;
        checkForContentEnd_ = true;
        return Step::Continue;
    }
    // The last m bytes may hold the start of a boundary.
    if (data.size() - offset > m) {
        const QByteArrayView content = data.sliced(offset, data.size() - m - offset);
        // With a transfer coding, an unfinished unit at the end stays in pending_ along with the
        // last m bytes and is decoded with the next piece.
        const qsizetype length = deliverableLength(content);
        if (length > 0)
            deliverContent(content.first(length));
        offset += length;
    }
    keepPending(data, offset);
    return Step::Stop;
}

qsizetype NXMultipartFormDataParser::deliverableLength(QByteArrayView content) const
{
    if (currentEncoding_ == Base64) {
        // Whole groups of four characters only; line breaks and other bytes do not count.
        qsizetype characters = 0;
        for (const char c : content)
            characters += isBase64Character(c);
        // "QUJD\r\nRA" has 6 characters, a surplus of 2; walking back over "A" and "R" leaves a
        // length of 6, so "QUJD\r\n" goes out and "RA" waits.
        qsizetype surplus = characters % 4;
        qsizetype length = content.size();
        while (surplus > 0)
            surplus -= isBase64Character(content[--length]);
        return length;
    }
    if (currentEncoding_ == QuotedPrintable) {
        // An "=" among the last three bytes may start an escape or a soft line break.
        for (qsizetype index = content.size() - 1; index >= 0 && index >= content.size() - 3;
             --index)
            if (content[index] == '=')
                return index;
    }
    return content.size();
}

void NXMultipartFormDataParser::deliverContent(QByteArrayView content)
{
    const auto delegate = delegate_.lock();
    if (!delegate)
        return;
    if (currentEncoding_ == Base64 || currentEncoding_ == QuotedPrintable)
        delegate->processContent(decodedDataFromData(content, currentEncoding_), *currentHeader_);
    else
        delegate->processContent(content, *currentHeader_);
}

void NXMultipartFormDataParser::keepPending(QByteArrayView data, qsizetype from)
{
    // `data` may be a view on pending_ itself: copy before replacing.
    QByteArray rest = data.sliced(from).toByteArray();
    pending_ = std::move(rest);
}

QByteArray NXMultipartFormDataParser::decodedDataFromData(QByteArrayView data, int32_t encoding)
{
    if (encoding == QuotedPrintable)
        return decodedDataFromQuotedPrintableData(data);
    if (encoding == Base64)
        return NXData::base64Decoded(data.toByteArray());
    return data.toByteArray();
}

QByteArray NXMultipartFormDataParser::decodedDataFromQuotedPrintableData(QByteArrayView data)
{
    QByteArray out;
    out.reserve(data.size());
    for (qsizetype index = 0; index < data.size(); ++index) {
        const char c = data[index];
        if (c != '=') {
            out.append(c);
            continue;
        }
        if (index + 1 < data.size() && data[index + 1] == '\r') {
            // Soft line break: "=" CR, or "=" CR LF.
            index += index + 2 < data.size() && data[index + 2] == '\n' ? 2 : 1;
            continue;
        }
        // Fewer than two bytes follow the "=", so no escape can be read: the loop ends and the
        // rest is dropped.
        if (index + 2 >= data.size()) {
            NX_LOG_WARN(
                "NXMultipartFormDataParser: warning, trailing '=' in quoted printable data");
            break;
        }
        // "=41" gives 4 * 16 + 1 = 65, the letter A. The index then stops on the second digit, and
        // the loop's increment passes it.
        out.append(char(hexValue(data[index + 1]) * 16 + hexValue(data[index + 2])));
        index += 2;
    }
    return out;
}
