// Receives the URLs the desktop would open, in place of the user's mail client or browser.
#pragma once

#include <QObject>
#include <QUrl>

#include <vector>

class UrlHandlerRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};
