// platform::openUrl: hands a URL to the desktop, which opens it with the application the user
// chose for its scheme (a mailto: link in the mail client, a web address in the browser).
#pragma once

#include <QUrl>

#include <functional>

namespace platform {

// False when the URL is invalid or no application took it. Main thread.
bool openUrl(const QUrl& url);

// Tests replace the desktop: the opener gets every valid URL and answers for it. An empty one
// restores the desktop.
void setUrlOpenerForTesting(std::function<bool(const QUrl&)> opener);

} // namespace platform
