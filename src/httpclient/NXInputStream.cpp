// The request body stream: the throttling decision and the bandwidth count of every read are
// taken one at a time across all bodies; the read itself happens outside that lock.
#include "httpclient/NXInputStream.h"

#include "httpclient/NXHTTPRequest.h"

#include <QBuffer>
#include <QFile>

#include <mutex>

namespace {

// The static is constructed once, on first use, even when several threads arrive together.
std::mutex& throttleLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

std::unique_ptr<NXInputStream> NXInputStream::inputStreamWithFileAtPath(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    // Measured once here, so length() keeps this value even if the file changes later.
    const uint64_t length = uint64_t(file->size());
    return std::unique_ptr<NXInputStream>(new NXInputStream(std::move(file), length));
}

std::unique_ptr<NXInputStream> NXInputStream::inputStreamWithData(const QByteArray& data)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    return std::unique_ptr<NXInputStream>(new NXInputStream(std::move(buffer), uint64_t(data.size())));
}

NXInputStream::NXInputStream(std::unique_ptr<QIODevice> device, uint64_t length)
    : device_(std::move(device))
    , length_(length)
{
}

qsizetype NXInputStream::read(char* buffer, qsizetype maximum)
{
    // Without a device the answer is -1 even for a zero maximum; with one, a maximum of 0 or less
    // reads and counts nothing.
    if (!device_ || maximum <= 0)
        return device_ ? 0 : -1;
    qsizetype amount = maximum;
    {
        // Asking for the allowance and counting against it share one lock, so two bodies cannot
        // both take the same allowance. With 1000 bytes allowed, a maximum of 4096 is cut to 1000.
        // With none allowed one byte is still asked for, because a result of 0 would mean the end
        // of the body.
        std::lock_guard guard(throttleLock());
        if (NXHTTPRequest::isBandwidthThrottled()) {
            const uint64_t allowed = NXHTTPRequest::maxUploadReadLength();
            if (allowed == 0)
                amount = 1;
            else if (uint64_t(maximum) > allowed)
                amount = qsizetype(allowed);
        }
        // Counts the amount asked for, as the read has not happened yet.
        NXHTTPRequest::incrementBandwidthUsedInLastSecond(uint64_t(amount));
    }
    return device_->read(buffer, amount);
}

bool NXInputStream::atEnd() const { return !device_ || device_->atEnd(); }

void NXInputStream::close()
{
    if (device_)
        device_->close();
}
