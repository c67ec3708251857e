// Placeholder replacement over the read buffer. Only a safe prefix is handed out while the file
// has more to read: never past the opening separator of an unclosed placeholder, nor into bytes
// that may be the start of a separator.
#include "httpserver/NXHTTPDynamicFileResponse.h"

#include <QStringDecoder>

#include <cstring>
#include <sys/stat.h>

std::shared_ptr<NXHTTPDynamicFileResponse> NXHTTPDynamicFileResponse::create(
    const QString& filePath, std::shared_ptr<NXHTTPResponseConnection> connection,
    const QString& separator, const QVariantMap& replacements)
{
    // The base class logs the reasons a file cannot be served.
    if (!NXHTTPAsyncFileResponse::create(filePath, nullptr))
        return nullptr;
    struct stat attributes;
    if (::stat(filePath.toUtf8().constData(), &attributes) != 0)
        return nullptr;
    // Plain new, because std::make_shared cannot reach the private constructor. The separator
    // becomes UTF-8 here since processReadBuffer matches it against raw file bytes.
    return std::shared_ptr<NXHTTPDynamicFileResponse>(new NXHTTPDynamicFileResponse(
        filePath, uint64_t(attributes.st_size), std::move(connection), separator.toUtf8(),
        replacements));
}

NXHTTPDynamicFileResponse::NXHTTPDynamicFileResponse(
    QString path, uint64_t length, std::shared_ptr<NXHTTPResponseConnection> connection,
    QByteArray separator, QVariantMap replacements)
    : NXHTTPAsyncFileResponse(std::move(path), length, std::move(connection))
    , separator_(std::move(separator))
    , replacementDict_(std::move(replacements))
{
}

bool NXHTTPDynamicFileResponse::isDone()
{
    std::lock_guard<std::mutex> lock(dataMutex_);
    // Reading the last byte is not enough: bytes may still wait in the read buffer or in data_.
    return readOffset_ == fileLength_ && readBufferOffset_ == 0 && data_.isEmpty();
}

void NXHTTPDynamicFileResponse::processReadBuffer()
{
    const uint64_t s = uint64_t(separator_.size());
    uint64_t bufLength = readBufferOffset_;
    // One past the last index where a whole separator fits: 10 bytes and a separator of 2 give 9.
    // If no placeholder is open, the last s - 1 bytes are kept for the next pass.
    uint64_t stop = bufLength > s ? bufLength - s + 1 : 0;
    bool found = false;
    uint64_t p1 = 0;
    uint64_t i = 0;
    while (s > 0 && i < stop) {
        if (std::memcmp(readBuffer_.data() + i, separator_.constData(), size_t(s)) != 0) {
            ++i;
            continue;
        }
        if (!found) {
            found = true;
            p1 = i;
            i += s;
            continue;
        }
        const uint64_t p2 = i;
        found = false;
        const uint64_t keyStart = p1 + s;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString key = decoder(QByteArrayView(readBuffer_.data() + keyStart,
                                                   qsizetype(p2 - keyStart)));
        // hasError is meaningful only once key has been decoded; a key that is not valid UTF-8
        // counts as unknown.
        const auto value = decoder.hasError() ? replacementDict_.cend()
                                              : replacementDict_.constFind(key);
        if (value == replacementDict_.cend()) {
            i = p2 + s; // unknown key: left in place with its separators
            continue;
        }
        const QByteArray replacement = value->toString().toUtf8();
        const uint64_t v = uint64_t(replacement.size());
        const uint64_t placeholderEnd = p2 + s;
        const uint64_t placeholderLength = placeholderEnd - p1;
        if (v > placeholderLength) {
            const uint64_t growth = v - placeholderLength;
            if (readBuffer_.size() - bufLength < growth)
                readBuffer_.resize(readBuffer_.size() + std::max<uint64_t>(growth, 256));
        }
        // The tail moves before the value is written, or a longer value would overwrite it; the
        // ranges may overlap, hence memmove. With separator "%%" and name = "Al", "Hi, %%name%%!"
        // has p1 4 and placeholderEnd 12: the "!" moves from 12 to 6 and bufLength drops from 13
        // to 7.
        std::memmove(readBuffer_.data() + p1 + v, readBuffer_.data() + placeholderEnd,
                     size_t(bufLength - placeholderEnd));
        std::memcpy(readBuffer_.data() + p1, replacement.constData(), size_t(v));
        bufLength = bufLength - placeholderLength + v;
        stop = bufLength > s ? bufLength - s + 1 : 0;
        // Scanning resumes behind the value, so a placeholder inside a replacement is not
        // expanded.
        i = p1 + v;
    }

    uint64_t handOut;
    // At the end of the file everything goes out, an unclosed placeholder included, as no closing
    // separator can follow.
    if (readOffset_ == fileLength_)
        handOut = bufLength;
    else
        handOut = found ? p1 : stop;
    {
        // isDone reads data_ and readBufferOffset_ under this lock, so it must not see one updated
        // without the other.
        std::lock_guard<std::mutex> lock(dataMutex_);
        data_ = QByteArray(readBuffer_.data(), qsizetype(handOut));
        const uint64_t rest = bufLength - handOut;
        std::memmove(readBuffer_.data(), readBuffer_.data() + handOut, size_t(rest));
        readBufferOffset_ = rest;
    }
    // Called after the lock is released: std::mutex is not recursive, so a call back into isDone
    // on this thread would deadlock.
    notifyDataAvailable();
}
