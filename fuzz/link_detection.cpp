// Fuzz target of the link detection of the click-to-edit fields over any UTF-16 text: the runs
// put together give the text back, no run is empty, and every link is a web link of an allowed
// scheme or a mailto link without query or fragment.
#include "toolkit/BVMacLinkDetector.h"

#include <QUrl>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Two bytes a UTF-16 unit, so that any unit (lone surrogates too) can appear.
    const QString text(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    const QList<BVMacLinkDetector::Run> runs = BVMacLinkDetector::runsByDetectingLinks(text);
    QString joined;
    for (const BVMacLinkDetector::Run& run : runs) {
        if (run.text.isEmpty())
            std::abort();
        joined += run.text;
        if (!run.isLink())
            continue;
        const QUrl url(run.url, QUrl::StrictMode);
        const QString scheme = url.scheme();
        if (!url.isValid())
            std::abort();
        if (scheme == QLatin1String("mailto")) {
            if (url.hasQuery() || url.hasFragment() || !run.text.contains(QLatin1Char('@')))
                std::abort();
        } else if (scheme != QLatin1String("http") && scheme != QLatin1String("https")
                   && scheme != QLatin1String("ftp")) {
            std::abort();
        }
    }
    if (joined != text)
        std::abort();
    return 0;
}
