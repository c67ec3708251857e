// platform::openUrl over QDesktopServices.
#include "platform/DesktopServices.h"

#include <QDesktopServices>

namespace platform {

bool openUrl(const QUrl& url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

} // namespace platform
