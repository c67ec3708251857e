// platform::openUrl over QDesktopServices.
#include "platform/DesktopServices.h"

#include <QDesktopServices>

namespace platform {
namespace {

std::function<bool(const QUrl&)>& opener()
{
    // Empty until a test sets it.
    static std::function<bool(const QUrl&)> replaced;
    return replaced;
}

} // namespace

bool openUrl(const QUrl& url)
{
    if (!url.isValid())
        return false;
    // The opener is tested before the call because calling an empty std::function throws; when
    // empty, the desktop's answer is returned.
    return opener() ? opener()(url) : QDesktopServices::openUrl(url);
}

void setUrlOpenerForTesting(std::function<bool(const QUrl&)> replacement)
{
    opener() = std::move(replacement);
}

} // namespace platform
